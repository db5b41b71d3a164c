// Failure injection on both builds: the n-th allocation of a load and the n-th
// fopen fail, and the two builds fail the same one and go on alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/probe/ProbeJobs.h"
#include "tests/probe/ProbeLanguageCases.h"
#include "tests/session/language_files_fixture.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test {
namespace {

using probe::kProbeLoadList;

// A language file with two prompts and the probe's prompt-list job over it:
// the stream, the context, its cache and the records all allocate.
void languageBbs(const TempDrive& drive, BbsSetup& setup) {
    languagetest::FixtureFile file;
    file.prompts = {{"Hello", "YN"}, {"Second", ""}};
    drive.write("SYS\\ENGLISH.TWL", file.bytes());
    setup.systemDirectory = "C:\\SYS\\";
    setup.languageName = "ENGLISH";
    setup.host.environment["PROBE_PROMPTS"] = "1,2";
}

// A node message on node 1 for the product.
void nodeMessageBbs(const TempDrive& drive, BbsSetup& setup) {
    drive.write("BBS\\NODE1.RA", "Hello\r\nthere\r\n");
    // Names the directory on drive C that the message was just written to, so the two must be
    // changed together.
    setup.host.environment["DOROZ"] = "C:\\BBS";
}

// The lines come back in log order, so the n-th call of a service is at index n - 1. With no match
// the result is empty.
std::vector<std::string> linesStarting(const std::vector<std::string>& log, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : log)
        if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
}

// Runs the same language scenario on both builds with one allocation, counted from 1, made to
// fail; nullopt injects nothing and gives the clean run the tests compare with.
BothRuns languageRuns(std::optional<unsigned> failMallocAt) {
    return runOnBothBuilds(
        [failMallocAt](const TempDrive& drive, BbsSetup& setup) {
            languageBbs(drive, setup);
            setup.host.failMallocAt = failMallocAt;
        },
        PluginPaths::probe(), kProbeLanguage, kProbeLoadList);
}

TEST(HostFailureInjection, EveryAllocationFailsAlikeOnBothBuilds) {
    const BothRuns clean = languageRuns(std::nullopt);
    ASSERT_TRUE(runsAgree(clean));
    // Without this, a scenario that never built the cache would still pass the loop below, but
    // would leave the cache's allocation untested.
    ASSERT_NE(clean.image.result.transcript.find("cache=1"), std::string::npos) << clean.image.result.transcript;
    // The clean run sets how far the loop goes: one round for each malloc line in the native
    // build's log.
    const std::size_t allocations = linesStarting(clean.native.result.callLog, "[heap] malloc(").size();
    ASSERT_GE(allocations, 4u) << "the scenario should allocate the stream, context, cache and records";

    std::size_t visible = 0;
    for (unsigned n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("failMallocAt = " + std::to_string(n));
        const BothRuns runs = languageRuns(n);
        EXPECT_TRUE(runsAgree(runs));
        const auto mallocs = linesStarting(runs.native.result.callLog, "[heap] malloc(");
        // Must stop the test if it fails, since the next line reads entry n - 1. A run with a
        // failed allocation may log a different number of them than the clean run.
        ASSERT_GE(mallocs.size(), n);
        EXPECT_NE(mallocs[n - 1].find("= NULL"), std::string::npos) << mallocs[n - 1];
        // Exactly one NULL: the injection hits once, and the allocations after it succeed again.
        EXPECT_EQ(std::count_if(mallocs.begin(), mallocs.end(),
                                [](const std::string& l) { return l.find("= NULL") != std::string::npos; }),
                  1);
        EXPECT_EQ(runs.image.result.mainResult, 0);
        if (runs.image.result.transcript != clean.image.result.transcript) ++visible;
    }
    // Some allocations the plug-in gets by without; the cache's is not one of them.
    EXPECT_GT(visible, 0u);
}

TEST(HostFailureInjection, AFailurePastTheLastAllocationChangesNothing) {
    const BothRuns clean = languageRuns(std::nullopt);
    const std::size_t allocations = linesStarting(clean.native.result.callLog, "[heap] malloc(").size();
    // One more than the clean run makes: with 4 allocations, number 5 is asked to fail and is
    // never reached.
    const BothRuns late = languageRuns(static_cast<unsigned>(allocations + 1));
    EXPECT_TRUE(runsAgree(late));
    // Each build is also held against its own clean run, because two builds that changed in the
    // same way would still agree with each other.
    EXPECT_TRUE(runsAgree(clean.image.result, late.image.result));
    EXPECT_TRUE(runsAgree(clean.native.result, late.native.result));
}

TEST(HostFailureInjection, TheAllocationCountStartsAgainWithEachLoad) {
    // The first injected failure the caller can see, found on a load of its own.
    const std::string clean = languageRuns(std::nullopt).image.result.transcript;
    // Zero means not found yet, as allocations count from 1. The loop ends at the first
    // difference, so injected keeps the transcript of that very run.
    unsigned visibleAt = 0;
    std::string injected;
    for (unsigned n = 1; n <= 32 && visibleAt == 0; ++n) {
        injected = languageRuns(n).image.result.transcript;
        if (injected != clean) visibleAt = n;
    }
    ASSERT_NE(visibleAt, 0u);
    // Two loads in one session: each fails its own allocation of that number.
    for (Build build : {Build::Native, Build::Image}) {
        SCOPED_TRACE(build == Build::Native ? "native" : "image");
        TempDrive drive;
        BbsSetup setup;
        setup.host.driveC = drive.root();
        languageBbs(drive, setup);
        setup.host.failMallocAt = visibleAt;
        Session session(setup, build, PluginPaths::probe());
        session.load();
        const RunResult first = session.callMain(kProbeLanguage, kProbeLoadList);
        // A count that carried on from the first load would already be past visibleAt here, and
        // the second transcript would come out clean instead of equal to injected.
        session.load();
        const RunResult second = session.callMain(kProbeLanguage, kProbeLoadList);
        EXPECT_TRUE(first.ok && second.ok);
        EXPECT_EQ(first.transcript, injected);
        EXPECT_EQ(second.transcript, injected);
    }
}

BothRuns nodeMessageRuns(std::optional<unsigned> failOpenAt) {
    return runOnBothBuilds([failOpenAt](const TempDrive& drive, BbsSetup& setup) {
        nodeMessageBbs(drive, setup);
        setup.host.failOpenAt = failOpenAt;
    });
}

TEST(HostFailureInjection, TheNthFopenFailsOnBothBuilds) {
    const BothRuns clean = nodeMessageRuns(std::nullopt);
    ASSERT_TRUE(runsAgree(clean));
    const std::size_t opens = linesStarting(clean.image.result.callLog, "fopen(").size();
    ASSERT_GE(opens, 1u);
    // The extra round asks for an fopen beyond those of the clean run.
    for (unsigned n = 1; n <= opens + 1; ++n) {
        SCOPED_TRACE("failOpenAt = " + std::to_string(n));
        const BothRuns runs = nodeMessageRuns(n);
        EXPECT_TRUE(runsAgree(runs));
        const auto fopens = linesStarting(runs.image.result.callLog, "fopen(");
        for (std::size_t i = 0; i < fopens.size(); ++i) {
            const bool failed = fopens[i].find(") = NULL") != std::string::npos;
            const bool failedClean =
                linesStarting(clean.image.result.callLog, "fopen(")[i].find(") = NULL") != std::string::npos;
            // With n = 2 the entry at index 1 must fail; any other may fail only where the clean
            // run's fopen at the same place failed too.
            EXPECT_EQ(failed, i + 1 == n || failedClean) << fopens[i];
        }
    }
}

TEST(HostFailureInjection, ANodeMessageThatCannotBeOpenedStaysAndShowsNothing) {
    const BothRuns runs = nodeMessageRuns(1);
    EXPECT_TRUE(runsAgree(runs));
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        // A failed fopen is an ordinary answer to the plug-in, so the run still ends normally with
        // result 0.
        EXPECT_TRUE(run->result.ok) << run->result.failure;
        EXPECT_EQ(run->result.mainResult, 0);
        EXPECT_EQ(run->result.transcript, "");
        EXPECT_TRUE(run->drive->exists("BBS\\NODE1.RA"));
        EXPECT_TRUE(run->result.keyboardBuffer.empty());
    }
}

}  // namespace
}  // namespace tarn::test
