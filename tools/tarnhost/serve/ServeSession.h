// One caller of tarnhost serve on one node, run in a process of its own: the
// plug-in for that node on the tree itself, its keys from the caller's
// telnet connection and its bytes sent to it, then one log line (ServeLog).
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/session/Session.h"
#include "tools/tarnhost/serve/NodeClaims.h"

namespace tarn {

struct ServeSessionSettings {
    BbsSetup setup;          // the tree's setup; the node is set per caller
    Build build = Build::Image;
    PluginPaths paths;
    std::chrono::seconds idle{300};
    std::string logPath;     // --log FILE, opened afresh for the session's line; empty: none
    // The terminal flags (user record bits ANSI, AVATAR, AVATAR+) the listener
    // gives every caller (--terminal); without them a caller that reports a
    // terminal type gets ANSI, and one that reports none the tree's flags.
    std::optional<std::uint16_t> terminalFlags;
    // The caller's character set: code page 437 as it is (a DOS terminal), or
    // UTF-8 for a terminal of today (the line read as the caller's DOS terminal
    // reads it, as --show raw writes it: RawView).
    enum class Charset { Cp437, Utf8 } charset = Charset::Cp437;
};

class ServeSession {
public:
    // Call once in a freshly forked process, before anything else: a stopping
    // signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) from now on, or the server's
    // end, ends the caller's session as a hang-up.
    static void becomeSessionProcess();

    // Runs the caller on the claim's node and writes the session's log line;
    // the claim is released before the caller's line is closed, so that a
    // caller who calls again at once finds the node free. The process's exit
    // code: 0 when the run ended well, 3 when it did not (the caller hung up,
    // the plug-in failed).
    static int run(const ServeSessionSettings& settings, int connection, NodeClaim& claim, const std::string& peer);
};

}  // namespace tarn
