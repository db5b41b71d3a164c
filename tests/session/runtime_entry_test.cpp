// The entry protocol as the host sees it, on both builds: the product's main
// entry answers 0 whatever the job met, the host's registers come back, and the
// plug-in's static data lives as long as one load and starts afresh with the next.
#include <gtest/gtest.h>

#include "tests/probe/ProbeHostCases.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test {
namespace {

struct ProductCase {
    const char* name;
    Prepare prepare;
    bool delivers;   // the node message is shown and deleted
};
void PrintTo(const ProductCase& c, std::ostream* out) { *out << c.name; }

class RuntimeProductEntry : public ::testing::TestWithParam<ProductCase> {};

TEST_P(RuntimeProductEntry, MainEntryReturnsZeroAndGivesTheHostItsRegistersBack) {
    const ProductCase& c = GetParam();
    const BothRuns runs = runOnBothBuilds(c.prepare);
    EXPECT_TRUE(runsAgree(runs));
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        SCOPED_TRACE(run->build == Build::Native ? "native" : "image");
        EXPECT_TRUE(run->result.ok) << run->result.failure;
        EXPECT_EQ(run->result.mainResult, 0);
        EXPECT_TRUE(run->result.entryCheck.registersRestored) << run->result.entryCheck.detail;
        EXPECT_EQ(run->result.filesOpen, 0u);
        EXPECT_EQ(run->result.transcript.find("Hello") != std::string::npos, c.delivers);
    }
}

void messageIn(const TempDrive& drive, BbsSetup& setup, const char* variable) {
    drive.write("BBS\\NODE1.RA", "Hello\r\n");
    setup.host.environment[variable] = "C:\\BBS";
    setup.host.keys = {{0x000D, 0}};   // Enter at the press-Enter prompt
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeProductEntry,
    ::testing::Values(
        ProductCase{"NoEnvironment", [](const TempDrive&, BbsSetup&) {}, false},
        ProductCase{"NoNodeMessage", [](const TempDrive& d, BbsSetup& s) {
                        d.makeDirectory("BBS");
                        s.host.environment["DOROZ"] = "C:\\BBS";
                    }, false},
        ProductCase{"MessageInDoroz", [](const TempDrive& d, BbsSetup& s) { messageIn(d, s, "DOROZ"); }, true},
        ProductCase{"MessageInTarnwick", [](const TempDrive& d, BbsSetup& s) { messageIn(d, s, "TARNWICK"); }, true},
        ProductCase{"MessageForAnotherNode", [](const TempDrive& d, BbsSetup& s) {
                        messageIn(d, s, "DOROZ");
                        s.nodeNumber = 2;
                    }, false},
        ProductCase{"MessageCannotBeOpened", [](const TempDrive& d, BbsSetup& s) {
                        messageIn(d, s, "DOROZ");
                        s.host.failOpenAt = 1;
                    }, false}),
    [](const ::testing::TestParamInfo<ProductCase>& info) { return info.param.name; });

using probe::kCallCounter;

class RuntimeStatics : public ::testing::TestWithParam<Build> {
protected:
    RunResult call(Session& session, std::int16_t job, std::int16_t b = 0) {
        RunResult r = session.callMain(job, b);
        EXPECT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(r.mainResult, 0);
        return r;
    }
};

TEST_P(RuntimeStatics, KeepTheirValuesAcrossMainCallsAndStartAfreshWithEachLoad) {
    TempDrive drive;
    BbsSetup setup;
    setup.host.driveC = drive.root();
    Session session(setup, GetParam(), PluginPaths::probe());
    session.load();
    EXPECT_EQ(call(session, kProbeHost, kCallCounter).transcript, "counter 100\n");
    EXPECT_EQ(call(session, kProbeHost, kCallCounter).transcript, "counter 101\n");
    EXPECT_EQ(call(session, kProbeHost, kCallCounter).transcript, "counter 102\n");
    session.unload();
    session.load();
    EXPECT_EQ(call(session, kProbeHost, kCallCounter).transcript, "counter 100\n");
}

TEST_P(RuntimeStatics, TheScreenStateOutlivesOneMainCall) {
    // Restore the saved cursor, then save (5, 10): the first call restores the
    // initial position, the second the one the first saved, a fresh load the
    // initial one again.
    TempDrive drive;
    drive.write("RENDER.DAT", "\x1b[u\x1b[5;10H\x1b[s");
    BbsSetup setup;
    setup.host.driveC = drive.root();
    setup.userFlags = 0x0002;   // USER_ANSI
    Session session(setup, GetParam(), PluginPaths::probe());
    auto firstMove = [](const RunResult& r) {
        for (const std::string& line : r.callLog)
            if (line.rfind("gotoxy_user(", 0) == 0) return line;
        return std::string("no move");
    };
    session.load();
    EXPECT_EQ(firstMove(call(session, kProbeRender)), "gotoxy_user(1, 1)");
    EXPECT_EQ(firstMove(call(session, kProbeRender)), "gotoxy_user(10, 5)");
    session.load();
    EXPECT_EQ(firstMove(call(session, kProbeRender)), "gotoxy_user(1, 1)");
}

TEST(RuntimeStatics, TwoLoadsAtOnceNeverShareStaticData) {
    TempDrive drive;
    BbsSetup setup;
    setup.host.driveC = drive.root();
    // Each image load has a machine of its own.
    Session first(setup, Build::Image, PluginPaths::probe());
    Session second(setup, Build::Image, PluginPaths::probe());
    first.load();
    second.load();
    EXPECT_EQ(first.callMain(kProbeHost, kCallCounter).transcript, "counter 100\n");
    EXPECT_EQ(second.callMain(kProbeHost, kCallCounter).transcript, "counter 100\n");
    EXPECT_EQ(first.callMain(kProbeHost, kCallCounter).transcript, "counter 101\n");
    // A shared object is in the process once: a second load of it is refused
    // while the first lasts, rather than sharing its statics.
    Session native(setup, Build::Native, PluginPaths::probe());
    Session otherNative(setup, Build::Native, PluginPaths::probe());
    native.load();
    otherNative.load();
    const RunResult refused = otherNative.callMain(kProbeHost, kCallCounter);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.failure.find("is loaded by another session already"), std::string::npos) << refused.failure;
    EXPECT_EQ(native.callMain(kProbeHost, kCallCounter).transcript, "counter 100\n");
    native.unload();
    otherNative.load();
    EXPECT_EQ(otherNative.callMain(kProbeHost, kCallCounter).transcript, "counter 100\n");
}

INSTANTIATE_TEST_SUITE_P(Builds, RuntimeStatics, kBothBuilds, buildName);

}  // namespace
}  // namespace tarn::test
