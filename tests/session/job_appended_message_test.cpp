// Another node appends to the node message file while the job shows it: the
// job must not delete text nobody saw. A stand-in host that appends when the
// caller's line shows the first line plays the other node.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/session/job_fixture.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test {
namespace {

using jobtest::kDorozFile;
using jobtest::standardBbs;

constexpr char kFirst[] = "first line of the message\r\n";
constexpr char kSecond[] = "second line\r\n";
constexpr char kAppended[] = "appended by node 3 while the first was shown\r\n";

// appendAfter: the text on the caller's line that makes the other node append
// (empty: nobody appends).
void appendingBbs(const TempDrive& drive, BbsSetup& setup, const std::string& appendAfter) {
    standardBbs(drive, setup);
    drive.write(kDorozFile, std::string(kFirst) + kSecond);
    if (appendAfter.empty()) return;
    const std::string file = drive.hostPath(kDorozFile).string();
    auto seen = std::make_shared<std::string>();
    setup.onOutput = [file, appendAfter, seen](std::string_view sent) {
        const bool before = seen->find(appendAfter) != std::string::npos;
        seen->append(sent);
        if (before || seen->find(appendAfter) == std::string::npos) return;
        std::ofstream(file, std::ios::binary | std::ios::app) << kAppended;
    };
}

TEST(JobAppendedMessage, AFileThatGrewWhileShownStaysForTheNextRun) {
    // While the first line is shown, and again once the last line is out.
    for (const char* appendAfter : {"first line", "second line"}) {
        SCOPED_TRACE(appendAfter);
        const BothRuns runs = runOnBothBuilds(
            [appendAfter](const TempDrive& drive, BbsSetup& setup) { appendingBbs(drive, setup, appendAfter); });
        EXPECT_TRUE(runsAgree(runs));
        for (const BuildRun* run : {&runs.native, &runs.image}) {
            EXPECT_TRUE(run->result.ok) << run->result.failure;
            EXPECT_NE(run->result.transcript.find("second line"), std::string::npos);
            ASSERT_TRUE(run->drive->exists(kDorozFile));
            EXPECT_EQ(run->drive->read(kDorozFile), std::string(kFirst) + kSecond + kAppended);
        }
    }
}

TEST(JobAppendedMessage, AFileThatDidNotGrowIsDeletedAsBefore) {
    const BothRuns runs = runOnBothBuilds([](const TempDrive& drive, BbsSetup& setup) { appendingBbs(drive, setup, ""); });
    EXPECT_TRUE(runsAgree(runs));
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        EXPECT_NE(run->result.transcript.find("second line"), std::string::npos);
        EXPECT_FALSE(run->drive->exists(kDorozFile));
    }
}

}  // namespace
}  // namespace tarn::test
