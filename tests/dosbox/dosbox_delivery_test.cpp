// Node message delivery under a real DOS: TWDOS.EXE runs the image in DOSBox and
// the caller must get what the stand-in host's caller gets, with the same host
// calls, the node message file gone and Enter left in the BIOS keyboard buffer.
#include <gtest/gtest.h>

#include "tests/dosbox/dosbox_fixture.h"
#include "tests/session/job_fixture.h"

namespace tarn::test {
namespace {

using jobtest::kDorozFile;
using jobtest::kEnter;
using jobtest::standardBbs;

constexpr const char* kMessage =
    "Message from node 2 at 21:04:\r\n"
    "\r\n"
    "  \x1b[1;33mBackup\x01 at 23:30.\x1b[0m\r\n"   // ^A is dropped
    "  Thanks!\r\n";

class DosboxDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        if (dosboxMissing()) GTEST_SKIP() << "dosbox is not installed";
    }
};

TEST_F(DosboxDelivery, APlainMessageReachesTheCallerAndIsDeleted) {
    const DosAndStandIn runs = runUnderDosAndStandIn([](const TempDrive& drive, BbsSetup& setup) {
        standardBbs(drive, setup);
        drive.write(kDorozFile, kMessage);
    });
    ASSERT_TRUE(dosAgreesWithStandIn(runs));
    const DosboxResult& dos = runs.dos.result;
    EXPECT_EQ(dos.output.rfind("\x1b[2JMessage from node 2 at 21:04:\n\n  \x1b[1;33mBackup at 23:30.", 0), 0u) << dos.output;
    EXPECT_FALSE(runs.dos.drive->exists(kDorozFile));
    EXPECT_EQ(dos.keyboardBuffer, (std::vector<std::uint16_t>{kEnter}));
    EXPECT_TRUE(dos.menuLog.empty());
}

// Read-only as the Linux file system has it (the owner's write bit cleared):
// the job reads the attributes and clears them through INT 21h 43h before it
// deletes the file.
TEST_F(DosboxDelivery, AReadOnlyMessageIsDeletedThroughTheAttributeCalls) {
    const DosAndStandIn runs = runUnderDosAndStandIn([](const TempDrive& drive, BbsSetup& setup) {
        standardBbs(drive, setup);
        drive.write(kDorozFile, "Read me once.\r\n");
        drive.setReadOnly(kDorozFile, true);
    });
    const DosboxResult& dos = runs.dos.result;
    ASSERT_TRUE(dos.finished);
    ASSERT_EQ(dos.exitCode, 0) << dos.failure;
    EXPECT_FALSE(runs.dos.drive->exists(kDorozFile));
    EXPECT_FALSE(runs.standIn.drive->exists(kDorozFile));
    EXPECT_EQ(dos.output, runs.standIn.result.transcript);
    const std::vector<std::string> calls = jobtest::callsTo(dos.callLog, "int86x");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("{ax=0x4300 ds:dx=\"C:\\\\DOROZ\\\\NODE1.RA\"}"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("{ax=0x4301 cx=0x0020 ds:dx=\"C:\\\\DOROZ\\\\NODE1.RA\"}"), std::string::npos) << calls[1];
    EXPECT_EQ(jobtest::callsTo(dos.callLog, "unlink"),
              (std::vector<std::string>{"unlink(\"C:\\\\DOROZ\\\\NODE1.RA\") = 0"}));
}

TEST_F(DosboxDelivery, AMessageInTheFallbackDirectoryIsFoundThere) {
    const DosAndStandIn runs = runUnderDosAndStandIn([](const TempDrive& drive, BbsSetup& setup) {
        standardBbs(drive, setup);
        setup.nodeNumber = 2;
        drive.write("TARNWICK\\node2.ra", "Left for node two.\r\n");
    });
    ASSERT_TRUE(dosAgreesWithStandIn(runs));
    EXPECT_FALSE(runs.dos.drive->exists("TARNWICK\\node2.ra"));
    EXPECT_NE(runs.dos.result.output.find("Left for node two.\n"), std::string::npos);
    EXPECT_EQ(jobtest::callsTo(runs.dos.result.callLog, "access").size(), 2u);   // DOROZ first, then TARNWICK
}

TEST_F(DosboxDelivery, ACommandLineGoesToMenuFunctionSeven) {
    const DosAndStandIn runs = runUnderDosAndStandIn([](const TempDrive& drive, BbsSetup& setup) {
        standardBbs(drive, setup);
        setup.nodeNumber = 3;
        drive.write("DOROZ\\node3.ra", "Before\r\n\x18" "page *N from *M|after\r\n");
    });
    ASSERT_TRUE(dosAgreesWithStandIn(runs));
    ASSERT_EQ(runs.standIn.result.menuCalls.size(), 1u);
    EXPECT_EQ(runs.dos.result.menuLog,
              (std::vector<std::string>{"7 " + CallLog::quote(runs.standIn.result.menuCalls[0].text)}));
    EXPECT_NE(runs.dos.result.menuLog[0].find("*#"), std::string::npos);   // *N rewritten
    EXPECT_FALSE(runs.dos.drive->exists("DOROZ\\node3.ra"));
}

TEST_F(DosboxDelivery, WithoutAMessageNothingHappens) {
    const DosAndStandIn runs = runUnderDosAndStandIn([](const TempDrive& drive, BbsSetup& setup) {
        standardBbs(drive, setup);
        setup.host.keys.clear();
    });
    ASSERT_TRUE(dosAgreesWithStandIn(runs));
    EXPECT_TRUE(runs.dos.result.output.empty());
    EXPECT_TRUE(runs.dos.result.keyboardBuffer.empty());
    EXPECT_EQ(jobtest::callsTo(runs.dos.result.callLog, "fopen").size(), 0u);
}

}  // namespace
}  // namespace tarn::test
