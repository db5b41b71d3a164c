// Bad input to the host ends the run with a clear message in the result, the
// same on both builds, and never takes the host down: an unknown slot, a bad
// pointer, a caller who hangs up while the plug-in waits for a key.
#include <gtest/gtest.h>

#include "tests/probe/ProbeHostCases.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test {
namespace {

using namespace probe;

constexpr std::uint16_t kLateKey = 1000;   // released only after that much output

struct BadCall {
    const char* name;
    std::int16_t job;
    std::int16_t argument;
    std::vector<KeyPress> keys;
    std::string failure;      // the run's message, exactly
    std::string transcript;   // what the caller saw before it
    std::string lastCall;     // the log's last line
};
void PrintTo(const BadCall& c, std::ostream* out) { *out << c.name; }

class HostBadInput : public ::testing::TestWithParam<BadCall> {};

TEST_P(HostBadInput, EndsTheRunWithAClearMessageOnBothBuilds) {
    const BadCall& c = GetParam();
    const BothRuns runs = runOnBothBuilds([&c](const TempDrive&, BbsSetup& setup) { setup.host.keys = c.keys; },
                                          PluginPaths::probe(), kProbeHost, c.job, c.argument);
    EXPECT_TRUE(runsAgree(runs));
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        SCOPED_TRACE(run->build == Build::Native ? "native" : "image");
        EXPECT_FALSE(run->result.ok);
        EXPECT_EQ(run->result.failure, c.failure);
        EXPECT_EQ(run->result.transcript, c.transcript);
        ASSERT_FALSE(run->result.callLog.empty());
        EXPECT_EQ(run->result.callLog.back(), c.lastCall);
    }
}

const std::string kHungUp = "the caller hung up: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadInput,
    ::testing::Values(
        BadCall{"UnknownLowSlot", kUnknownSlot, 1, {},
                "the plug-in called service slot 1, which the host does not provide", "calling slot 1\n",
                "slot1() !! the plug-in called service slot 1, which the host does not provide"},
        BadCall{"UnknownHighSlot", kUnknownSlot, 255, {},
                "the plug-in called service slot 255, which the host does not provide", "calling slot 255\n",
                "slot255() !! the plug-in called service slot 255, which the host does not provide"},
        BadCall{"NullString", kNullString, 0, {}, "strlen: argument 1 is a null pointer where a string is needed",
                "strlen(NULL)\n", "strlen(NULL) !! strlen: argument 1 is a null pointer where a string is needed"},
        BadCall{"NotAFile", kNotAFile, 0, {}, "fgetc: argument 1 is not an open FILE", "fgetc(not a FILE)\n",
                "fgetc(ptr) !! fgetc: argument 1 is not an open FILE"},
        BadCall{"KeyScriptRunsOut", kWaitKeys, 2, {{'y', 0}},
                kHungUp + "the key script has run out while the plug-in waited for one of \"YN\"", "key y\n",
                "wait_key_in(\"YN\") !! " + kHungUp +
                    "the key script has run out while the plug-in waited for one of \"YN\""},
        BadCall{"NoKeyBeforeAnyOutput", kWaitKeys, 1, {},
                kHungUp + "the key script has run out while the plug-in waited for one of \"YN\"", "",
                "wait_key_in(\"YN\") !! " + kHungUp +
                    "the key script has run out while the plug-in waited for one of \"YN\""},
        BadCall{"NextKeyOnlyAfterMoreOutput", kWaitKeys, 2, {{'n', 0}, {'Y', kLateKey}},
                kHungUp + "the next scripted key comes after 1000 bytes of output, but only 6 were sent before "
                          "the wait while the plug-in waited for one of \"YN\"",
                "key n\n",
                "wait_key_in(\"YN\") !! " + kHungUp +
                    "the next scripted key comes after 1000 bytes of output, but only 6 were sent before the "
                    "wait while the plug-in waited for one of \"YN\""}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return info.param.name; });

// A pointer the plug-in may not hand over: each build says so in its own words
// (one speaks of native addresses, the other of linear ones), but both stop at
// the same call, having done the same before it.
struct WildPointer {
    const char* name;
    std::int16_t job;
    std::string transcript;
    std::string nativeFailure, imageFailure;   // the start of each build's message
};
void PrintTo(const WildPointer& c, std::ostream* out) { *out << c.name; }

class HostWildPointer : public ::testing::TestWithParam<WildPointer> {};

TEST_P(HostWildPointer, EndsTheRunOnBothBuilds) {
    const WildPointer& c = GetParam();
    const BothRuns runs = runOnBothBuilds(nullptr, PluginPaths::probe(), kProbeHost, c.job);
    EXPECT_TRUE(runsAgreeUpToFailure(runs));
    EXPECT_EQ(runs.native.result.transcript, c.transcript);
    EXPECT_EQ(runs.native.result.failure.rfind(c.nativeFailure, 0), 0u) << runs.native.result.failure;
    EXPECT_EQ(runs.image.result.failure.rfind(c.imageFailure, 0), 0u) << runs.image.result.failure;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWildPointer,
    ::testing::Values(WildPointer{"ReadInTheNullPage", kWildRead, "wild read\n", "strlen: argument 1: a null pointer",
                                  "strlen: argument 1: null far pointer"},
                      WildPointer{"WriteToStrayMemory", kWildWrite, "wild write\n",
                                  "strcpy: argument 1: a write of 2 bytes at an address the plug-in may not use",
                                  "strcpy: argument 1: the host was asked to write 2 bytes at"}),
    [](const ::testing::TestParamInfo<WildPointer>& info) { return info.param.name; });

// A plug-in that calls the host for ever meets the host's bounds on both
// builds, with no log kept (the cheapest calls): the calls are counted on every
// call, and the clock, read only now and then, still ends the run.
struct RunawayBound {
    const char* name;
    RunLimits limits;
    std::string failure;   // the start of the run's message
};
void PrintTo(const RunawayBound& c, std::ostream* out) { *out << c.name; }

class HostRunaway : public ::testing::TestWithParam<RunawayBound> {};

TEST_P(HostRunaway, MeetsTheBoundOnBothBuilds) {
    const RunawayBound& c = GetParam();
    const BothRuns runs = runOnBothBuilds(
        [&c](const TempDrive&, BbsSetup& setup) {
            setup.host.keepCallLog = false;
            setup.host.limits = c.limits;
        },
        PluginPaths::probe(), kProbeHost, kCallsForEver);
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        SCOPED_TRACE(run->build == Build::Native ? "native" : "image");
        EXPECT_FALSE(run->result.ok);
        EXPECT_EQ(run->result.failure.rfind(c.failure, 0), 0u) << run->result.failure;
        EXPECT_TRUE(run->result.callLog.empty());
    }
}

RunLimits limitsWith(std::uint64_t hostCalls, std::uint32_t seconds) {
    RunLimits limits;
    limits.hostCalls = hostCalls;
    limits.seconds = seconds;
    return limits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRunaway,
    ::testing::Values(
        // Not a multiple of the calls between two readings of the clock.
        RunawayBound{"HostCalls", limitsWith(5000, 120),
                     "the plug-in made more than 5000 host calls in one run without returning (a runaway loop?)"},
        RunawayBound{"Seconds", limitsWith(UINT64_MAX, 1),
                     "the plug-in ran for more than 1 seconds without returning (a runaway loop?)"}),
    [](const ::testing::TestParamInfo<RunawayBound>& info) { return info.param.name; });

TEST(HostRunaway, MenuFunctionsAndDelaysForEverKeepTheFirstAndTheLatestOnBothBuilds) {
    // 4500 calls: 1500 rounds of sprintf, menu function and delay, numbered from
    // 0; the host keeps the first 1023 of each and the latest, so its memory
    // stays small however long a plug-in goes on.
    const BothRuns runs = runOnBothBuilds(
        [](const TempDrive&, BbsSetup& setup) {
            setup.host.keepCallLog = false;
            setup.host.limits = limitsWith(4500, 120);
        },
        PluginPaths::probe(), kProbeHost, kRecordsForEver);
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        SCOPED_TRACE(run->build == Build::Native ? "native" : "image");
        const RunResult& r = run->result;
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.menuCalls.size(), 1024u);
        ASSERT_EQ(r.delays.size(), 1024u);
        for (std::size_t i = 0; i + 1 < r.menuCalls.size(); ++i) {
            ASSERT_EQ(r.menuCalls[i].text, std::to_string(i));
            ASSERT_EQ(r.delays[i], static_cast<std::int32_t>(i));
        }
        // The 4501st call, the 1501st round's sprintf, ended the run.
        EXPECT_EQ(r.menuCalls.back().text, "1499");
        EXPECT_EQ(r.delays.back(), 1499);
        EXPECT_EQ(r.menuCallsLeftOut, 1500u - 1024u);
        EXPECT_EQ(r.delaysLeftOut, 1500u - 1024u);
    }
}

class HostAfterBadInput : public ::testing::TestWithParam<Build> {};

TEST_P(HostAfterBadInput, TheSessionLoadsAndRunsAgain) {
    TempDrive drive;
    BbsSetup setup;
    setup.host.driveC = drive.root();
    Session session(setup, GetParam(), PluginPaths::probe());
    session.load();
    const RunResult bad = session.callMain(kProbeHost, kUnknownSlot, 7);
    ASSERT_FALSE(bad.ok);
    // The failed load is gone; calling again says so instead of running a plug-in in an unknown state.
    const RunResult unloaded = session.callMain(kProbeHost, kCallCounter);
    EXPECT_FALSE(unloaded.ok);
    EXPECT_EQ(unloaded.failure, "the plug-in is not loaded");
    EXPECT_TRUE(unloaded.callLog.empty());
    session.load();
    const RunResult good = session.callMain(kProbeHost, kCallCounter);
    EXPECT_TRUE(good.ok) << good.failure;
    EXPECT_EQ(good.mainResult, 0);
    EXPECT_EQ(good.transcript, "counter 100\n");
}

INSTANTIATE_TEST_SUITE_P(Builds, HostAfterBadInput, kBothBuilds, buildName);

TEST_P(HostAfterBadInput, APlugInThatCannotBeLoadedIsAResultNotACrash) {
    TempDrive drive;
    drive.write("NOTAPLUG.EXE", "MZ but nothing more");
    BbsSetup setup;
    setup.host.driveC = drive.root();
    for (const std::filesystem::path& file : {drive.hostPath("MISSING.EXE"), drive.hostPath("NOTAPLUG.EXE")}) {
        SCOPED_TRACE(file.filename().string());
        const RunResult r = Session::runOnce(setup, GetParam(), PluginPaths{file, file});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure.rfind("loading the plug-in: ", 0), 0u) << r.failure;
        EXPECT_TRUE(r.callLog.empty());
    }
}

TEST(HostKeys, WaitKeyInTakesOnlyItsKeysInEitherCaseOnBothBuilds) {
    const BothRuns runs = runOnBothBuilds(
        [](const TempDrive&, BbsSetup& setup) { setup.host.keys = {{'q', 0}, {'n', 0}, {'x', 0}, {'Y', 0}}; },
        PluginPaths::probe(), kProbeHost, kWaitKeys, 2);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(runs.image.result.transcript, "key n\nkey Y\ndone\n");
    EXPECT_EQ(runs.image.result.callLog.front(), "wait_key_in(\"YN\") = 'n' -> skipped 'q'");
}

TEST(HostKeys, PeekKeyTakesAWaitingKeyAndAnswersZeroOtherwise) {
    // 'b' is pressed only once 100 bytes have gone out; the probe sends far fewer.
    const BothRuns runs = runOnBothBuilds(
        [](const TempDrive&, BbsSetup& setup) { setup.host.keys = {{'a', 0}, {'b', 100}}; }, PluginPaths::probe(),
        kProbeHost, kPeekKeys, 3);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript, "peek 97\npeek 0\npeek 0\n");
}

}  // namespace
}  // namespace tarn::test
