// Running one scenario on both builds and comparing what they did, the same way
// in every session test.
//
//   const BothRuns runs = runOnBothBuilds([](const TempDrive& drive, BbsSetup& setup) {
//       drive.write("BBS\\NODE1.RA", "Hello\r\n");
//       setup.environment["DOROZ"] = "C:\\BBS";
//   });
//   EXPECT_TRUE(runsAgree(runs));                  // log, output, screen, keys, result
//   EXPECT_EQ(runs.image.result.mainResult, 0);
//   EXPECT_FALSE(runs.image.drive->exists("BBS\\NODE1.RA"));
//
// Each build gets a fresh temporary drive C: prepared by the same function, so a
// run that deletes or writes files cannot disturb the other one.
// comparableLog leaves out malloc and free: the image keeps its heap in its own
// segment and never calls them, the native build takes its objects from them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/session/Session.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {

// The log lines two builds must agree on: every call but malloc and free.
std::vector<std::string> comparableLog(const std::vector<std::string>& log);

// A readable difference of two logs (or any line lists): the first differing
// line with a few lines around it, "-" for expected, "+" for actual, and line
// numbers from 1. Empty when they are equal.
std::string lineDiff(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                     const std::string& expectedName = "native", const std::string& actualName = "image");

// The comparable logs are equal; otherwise the diff.
::testing::AssertionResult logsAgree(const RunResult& native, const RunResult& image);

// The builds behaved the same: same ending (ok, or the same failure message),
// same main entry result, same comparable call log, same bytes to the caller,
// same screen (text, colours and the lines scrolled off it), the same keys left
// in the BIOS buffer and the same number of FILEs left open.
::testing::AssertionResult runsAgree(const RunResult& native, const RunResult& image);

// For a run that failed: the failure messages need not be equal (a bad
// pointer's message may show a build's own address), but both runs failed,
// and everything before the failure agrees.
::testing::AssertionResult runsAgreeUpToFailure(const RunResult& native, const RunResult& image);

struct BuildRun {
    Build build = Build::Native;
    std::shared_ptr<TempDrive> drive;   // the run's drive C:, still there to inspect
    RunResult result;
};

struct BothRuns {
    BuildRun native;
    BuildRun image;
};

::testing::AssertionResult runsAgree(const BothRuns& runs);
::testing::AssertionResult runsAgreeUpToFailure(const BothRuns& runs);

// Lays out drive C: and fills in the setup; setup.driveC is already the drive's.
using Prepare = std::function<void(const TempDrive& drive, BbsSetup& setup)>;

// load, one main entry call with a b c, unload; on a fresh drive.
BuildRun runOnBuild(Build build, const Prepare& prepare, const PluginPaths& paths = PluginPaths::product(),
                    std::int16_t a = 0, std::int16_t b = 0, std::int16_t c = 0);
BothRuns runOnBothBuilds(const Prepare& prepare, const PluginPaths& paths = PluginPaths::product(),
                         std::int16_t a = 0, std::int16_t b = 0, std::int16_t c = 0);

// For parameterised tests over the two builds: INSTANTIATE_TEST_SUITE_P(Builds,
// MyTest, kBothBuilds, buildName).
inline const auto kBothBuilds = ::testing::Values(Build::Native, Build::Image);
std::string buildName(const ::testing::TestParamInfo<Build>& info);

}  // namespace tarn::test
