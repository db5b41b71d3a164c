// The host calls a run makes, counted by service, come out the same on both
// builds whether or not the call log is kept: the native build answers the
// character and string services a shorter way while nobody keeps the log, and
// each of those calls must still be counted (the run report and tarnhost
// profile read the counts).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/session/Session.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {
namespace {

// ANSI codes with parameters (strtok, atoi and isdigit on each), an AVATAR
// repeat, backslash colour codes and plain text.
const char kArt[] =
    "\x1b[1;33;44mNode\x1b[0m \x1b[10;20Hmessages\x1b[2A\x1b[K\x1b[;5H\x1b[7m!\x1b[m\r\n"
    "\x19" "x\x05" "\\1\\Aplain text \\x\r\n\x1b[0;31mred\x1b[33;1m\x1b[25;80H.";

// The counts but malloc and free: the native build's heap is the host's, the
// image keeps its own.
std::map<std::string, std::uint64_t> withoutHeap(std::map<std::string, std::uint64_t> counts) {
    counts.erase("malloc");
    counts.erase("free");
    return counts;
}

RunResult render(Build build, bool keepLog) {
    TempDrive drive;
    drive.write("RENDER.DAT", kArt);
    BbsSetup setup;
    setup.host.driveC = drive.root();
    setup.userFlags = 0x0002;   // the caller takes ANSI
    setup.host.keepCallLog = keepLog;
    return Session::runOnce(setup, build, PluginPaths::probe(), kProbeRender, 0);
}

TEST(HostCallCounts, AgreeOnBothBuildsWithTheLogKeptOrNot) {
    const RunResult reference = render(Build::Image, true);
    ASSERT_TRUE(reference.ok) << reference.failure;
    for (const char* service : {"strtok", "atoi", "isdigit", "putc_user"})
        EXPECT_GT(reference.callsByService.count(service) ? reference.callsByService.at(service) : 0u, 0u) << service;
    for (Build build : {Build::Native, Build::Image}) {
        for (bool keepLog : {true, false}) {
            const RunResult run = render(build, keepLog);
            const std::string which = std::string(build == Build::Native ? "native" : "image") +
                                      (keepLog ? ", log kept" : ", log not kept");
            ASSERT_TRUE(run.ok) << which << ": " << run.failure;
            EXPECT_EQ(withoutHeap(run.callsByService), withoutHeap(reference.callsByService)) << which;
            EXPECT_EQ(run.transcript, reference.transcript) << which;
        }
    }
}

}  // namespace
}  // namespace tarn::test
