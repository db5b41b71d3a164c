// One caller of tarnhost serve on one node, run in a process of its own: the
// plug-in for that node on the tree itself, its keys from the caller's
// telnet connection and its bytes sent to it, then one log line (ServeLog).
#pragma once
#include <chrono>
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
