// What the serve tests share: a BBS tree laid out as the example (its node
// messages, display files, built language files and settings file), servers
// started on it, and the reference the callers' bytes are held against: the
// same run through the session API, as tarnhost run makes it.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/session/Session.h"
#include "tests/serve/ServeProcess.h"
#include "tests/serve/TelnetCaller.h"
#include "tests/session/example_bbs_fixture.h"
#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace tarn::test::serve {

namespace fs = std::filesystem;

// What the host puts on the caller's line before the plug-in's first byte: a
// blank screen with the cursor at the top left, as its model starts.
constexpr std::string_view kLineStart = "\x1b[2J\x1b[1;1H";
constexpr std::string_view kReadOn = "read on";             // prompt 234 of the example
constexpr std::string_view kPressEnter = "to continue";     // its press-Enter prompt
constexpr const char* kNode1Message = "DOROZ\\NODE1.RA";
constexpr const char* kNode2Message = "TARNWICK\\node2.ra";

inline Build buildOf(const std::string& name) { return name == "native" ? Build::Native : Build::Image; }

inline bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The example tree in a temporary directory, with its settings file.
class ExampleTree {
public:
    explicit ExampleTree(const std::string* node1Message = nullptr) {
        examplebbs::prepare(drive_, setup_, node1Message);
        // The built language files lie beside the built tarnhost's tools/.
        const fs::path language = tarnhostPath().parent_path().parent_path() / "examples" / "bbs" / "LANG";
        for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
            drive_.write(std::string("LANG\\") + name, examplebbs::readAll(language / name));
        drive_.write("tarnhost.toml", examplebbs::readAll(examplebbs::sourceExample() / "tarnhost.toml"));
    }
    const TempDrive& drive() const { return drive_; }
    std::string root() const { return drive_.root().string(); }
    // The setup of a run on this tree as its settings file gives it, keys aside.
    const BbsSetup& setup() const { return setup_; }

private:
    TempDrive drive_;
    BbsSetup setup_;
};

// The bytes tarnhost run sends the caller for the same tree, node and keys,
// on a fresh copy of the tree.
inline RunResult referenceRun(const std::string& build, const std::string& keys, std::int16_t node = 1,
                              const std::string* node1Message = nullptr) {
    ExampleTree copy(node1Message);
    BbsSetup setup = copy.setup();
    setup.host.driveC = copy.drive().root();
    setup.nodeNumber = node;
    setup.host.keys.clear();
    for (char k : keys) setup.host.keys.push_back({static_cast<std::uint8_t>(k), 0});
    setup.host.keepCallLog = false;
    return Session::runOnce(setup, buildOf(build));
}

inline std::vector<std::string> serveArgs(const ExampleTree& tree, const std::string& build,
                                          std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--bbs", tree.root(), "--build", build};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

constexpr std::string_view kBoardFull = " busy; please call again later.";

// A caller that retries while the board is full (a session that has ended
// frees its node a moment after its log line), for at most limit.
inline std::unique_ptr<TelnetCaller> callWhenFree(int port, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto caller = std::make_unique<TelnetCaller>(port);
        // A caller who is turned away is told at once and closed.
        if (!caller->waitFor(kBoardFull, std::chrono::milliseconds(300)) || std::chrono::steady_clock::now() > deadline)
            return caller;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The session line of the caller that connected from this local port.
inline std::string sessionOf(const ServeProcess& server, int callerPort) {
    const std::string peer = " peer 127.0.0.1:" + std::to_string(callerPort) + " ";
    for (const std::string& line : server.sessionLines())
        if (contains(line, peer)) return line;
    return {};
}

}  // namespace tarn::test::serve
