// Keys typed on a real terminal reach the plug-in on both builds when the
// session asks for them (tarnhost run on a terminal), and the end of the
// terminal's input ends the run as a hang-up.
#include <gtest/gtest.h>

#include "tests/probe/ProbeHostCases.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/support/BuildComparison.h"
#include "tests/support/PseudoTerminal.h"

namespace tarn::test {
namespace {

using probe::kWaitKeys;

class HostTerminalInput : public ::testing::TestWithParam<Build> {
protected:
    // Types typed, then hangs up if asked, once the session has taken the terminal.
    RunResult run(PseudoTerminal& pty, const std::string& typed, bool hangUp, std::int16_t keys,
                  std::string* seen = nullptr) {
        TempDrive drive;
        BbsSetup setup;
        setup.host.driveC = drive.root();
        setup.keyInput = KeyInput::Terminal;
        setup.host.keys = {{'N', 0}};   // not used: the terminal takes the script's place
        if (seen) setup.host.onOutput = [seen](std::string_view bytes) { *seen += bytes; };
        StandardInputFrom input(pty.terminal());
        EXPECT_TRUE(Session::terminalKeysAvailable());
        Session session(setup, GetParam(), PluginPaths::probe());
        pty.type(typed);
        if (hangUp) pty.hangUp();
        session.load();
        return session.callMain(kProbeHost, kWaitKeys, keys);
    }
};

TEST_P(HostTerminalInput, TypedKeysReachThePlugIn) {
    PseudoTerminal pty;
    std::string seen;
    const RunResult r = run(pty, "xyY", false, 2, &seen);
    EXPECT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.transcript, "key y\nkey Y\ndone\n");
    EXPECT_EQ(seen, r.transcript);
}

TEST_P(HostTerminalInput, TheEndOfTheTerminalsInputIsAHangUp) {
    PseudoTerminal pty;
    // A hang-up also drops what was typed and not yet read.
    const RunResult r = run(pty, "n", true, 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, "the caller hung up: the terminal's input has ended while the plug-in waited for one of \"YN\"");
    EXPECT_EQ(r.transcript, "");
}

INSTANTIATE_TEST_SUITE_P(Builds, HostTerminalInput, kBothBuilds, buildName);

TEST(HostTerminalInput, WithoutATerminalTheScriptIsUsed) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    StandardInputFrom input(pipeEnds[0]);
    EXPECT_FALSE(Session::terminalKeysAvailable());
    const BothRuns runs = runOnBothBuilds(
        [](const TempDrive&, BbsSetup& setup) {
            setup.keyInput = KeyInput::Terminal;
            setup.host.keys = {{'Y', 0}};
        },
        PluginPaths::probe(), kProbeHost, kWaitKeys, 1);
    close(pipeEnds[1]);
    close(pipeEnds[0]);
    EXPECT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript, "key Y\ndone\n");
}

}  // namespace
}  // namespace tarn::test
