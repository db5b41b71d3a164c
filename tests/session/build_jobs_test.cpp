// The build and test scripts run as many jobs at once as the cores and the
// memory available allow, and TW_JOBS chooses another number.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using tarn::test::ToolOutcome;
using tarn::test::ToolRequest;

fs::path sourceTree() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

ToolOutcome bash(const std::string& script, std::map<std::string, std::string> environment = {}) {
    ToolRequest request;
    request.program = "/bin/bash";
    request.args = {"-c", ". scripts/jobs.sh; " + script};
    request.workingDirectory = sourceTree();
    request.environment = std::move(environment);
    request.environment.emplace("TW_JOBS", "");
    return tarn::test::runTool(request);
}

TEST(BuildJobs, TheRuleTakesTheFewerOfTheCoresAndWhatTheMemoryHolds) {
    struct Case {
        const char* coresAvailablePerJob;
        const char* jobs;
    } cases[] = {
        {"15 4194304 1048576", "4"},      // 4 GiB free, 1 GiB a job: memory decides
        {"15 33554432 1048576", "15"},    // plenty of memory: one job a core
        {"15 1000 1048576", "1"},         // hardly any memory: still one job
        {"1 33554432 524288", "1"},
        {"8 5242879 1048576", "4"},       // a job's memory not quite there for a fifth
    };
    for (const Case& c : cases) {
        const ToolOutcome outcome = bash(std::string("tw_jobs_for ") + c.coresAvailablePerJob);
        EXPECT_EQ(outcome.exitCode, 0) << c.coresAvailablePerJob;
        EXPECT_EQ(outcome.out, std::string(c.jobs) + "\n") << c.coresAvailablePerJob;
    }
}

TEST(BuildJobs, OnThisMachineTheCountIsAWholeNumberNoMoreThanTheCoresAndSaysWhy) {
    for (const char* kind : {"build", "test"}) {
        const ToolOutcome jobs = bash(std::string("tw_jobs ") + kind);
        const ToolOutcome cores = bash("nproc");
        ASSERT_EQ(jobs.exitCode, 0) << kind;
        const int count = std::stoi(jobs.out);
        EXPECT_GE(count, 1) << kind;
        EXPECT_LE(count, std::stoi(cores.out)) << kind;
        EXPECT_NE(jobs.err.find(std::string(kind) + ": " + std::to_string(count) + " parallel jobs ("), std::string::npos)
            << jobs.err;
        EXPECT_NE(jobs.err.find("TW_JOBS=N"), std::string::npos) << jobs.err;
    }
}

TEST(BuildJobs, TwJobsOverridesAndABadValueStopsTheScript) {
    const ToolOutcome chosen = bash("tw_jobs build", {{"TW_JOBS", "3"}});
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_EQ(chosen.out, "3\n");
    for (const char* bad : {"0", "two", "-1", "4x", "07"}) {
        // As the scripts use it: an assignment under set -e ends the script.
        const ToolOutcome refused = bash("set -e; jobs=$(tw_jobs build); echo ran on", {{"TW_JOBS", bad}});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        EXPECT_EQ(refused.out, "") << bad;
        EXPECT_EQ(refused.err, std::string("build: TW_JOBS must be a whole number of jobs from 1 up, not '") + bad + "'\n");
    }
}

}  // namespace
