// Node messages with prompts under a real DOS: the caller's language file read
// through TWDOS's FILE services, prompts in colour, a display file that a prompt
// names, and the press-Enter prompt waiting on the BIOS keyboard; the caller
// gets what the stand-in host's caller gets.
#include <gtest/gtest.h>

#include "tests/dosbox/dosbox_fixture.h"
#include "tests/session/job_fixture.h"
#include "tests/session/prompt_display_fixture.h"

namespace tarn::test {
namespace {

using prompttest::keysOf;
using prompttest::PromptBbs;

PromptBbs promptBbs() {
    PromptBbs bbs;
    bbs.prompts[7] = {"Press ^Enter^", "", 0x0B, 0x0F};
    bbs.prompts[68] = {"^Private^ message @aNEWS@", "", 0x0D, 0x0F};
    bbs.prompts[69] = {"[69]", "", 0x0C, 0x0F};
    bbs.prompts[70] = {"bye\n", "", 0x0A, 0x0F};
    bbs.prompts[234] = {"--", "", 0x08, 0x0F};
    bbs.displayFiles["NEWS.ANS"] = "\x1b[1;32mnews in colour\x1b[0m\r\n";
    bbs.displayFiles["NEWS.ASC"] = "plain news\r\n";
    bbs.userFlags = prompttest::USER_ANSI;
    return bbs;
}

Prepare withMessage(const PromptBbs& bbs, const std::string& message, const std::string& keys) {
    return [bbs, message, keys](const TempDrive& drive, BbsSetup& setup) {
        bbs.prepare(drive, setup);
        jobtest::standardBbs(drive, setup);
        setup.host.keys = keysOf(keys);
        drive.write(jobtest::kDorozFile, message);
    };
}

class DosboxPrompts : public ::testing::Test {
protected:
    void SetUp() override {
        if (dosboxMissing()) GTEST_SKIP() << "dosbox is not installed";
    }
};

TEST_F(DosboxPrompts, PromptsADisplayFileAndThePressEnterPromptReachTheCaller) {
    const DosAndStandIn runs = runUnderDosAndStandIn(
        withMessage(promptBbs(), "Hello\r\n\x0b]017\r\n\x0b]006 and on\r\n", "\r"));
    ASSERT_TRUE(dosAgreesWithStandIn(runs));
    const std::string& out = runs.dos.result.output;
    for (const char* shown : {"Private", "news in colour", "[69]", "bye", "Press "}) {
        EXPECT_NE(out.find(shown), std::string::npos) << shown << " in " << out;
    }
    EXPECT_EQ(out.find("plain news"), std::string::npos);   // the caller takes ANSI: the .ANS variant
    EXPECT_NE(out.find("\x1b[0;1;35;40m"), std::string::npos);   // prompt 68's colour through setcolor_user
    EXPECT_FALSE(runs.dos.drive->exists(jobtest::kDorozFile));
    EXPECT_EQ(runs.dos.result.keyboardBuffer, (std::vector<std::uint16_t>{jobtest::kEnter}));
    EXPECT_EQ(jobtest::callsTo(runs.dos.result.callLog, "wait_key_in"),
              (std::vector<std::string>{"wait_key_in(\"\\r\") = '\\r'"}));
}

TEST_F(DosboxPrompts, KeysThePromptDoesNotTakeAreSkipped) {
    const DosAndStandIn runs = runUnderDosAndStandIn(withMessage(promptBbs(), "Hi\r\n", "xy\r"));
    ASSERT_TRUE(dosAgreesWithStandIn(runs));
    EXPECT_EQ(jobtest::callsTo(runs.dos.result.callLog, "wait_key_in"),
              (std::vector<std::string>{"wait_key_in(\"\\r\") = '\\r' -> skipped 'x' 'y'"}));
}

// No key for the press-Enter prompt: the caller hung up. The message was shown
// and deleted before the prompt, and the run fails as the stand-in's does.
TEST_F(DosboxPrompts, NoKeyAtThePressEnterPromptIsAHangUp) {
    const DosAndStandIn runs = runUnderDosAndStandIn(withMessage(promptBbs(), "Hi\r\n", ""));
    const DosboxResult& dos = runs.dos.result;
    ASSERT_TRUE(dos.finished);
    EXPECT_EQ(dos.exitCode, 3);
    EXPECT_NE(dos.failure.find("the caller hung up"), std::string::npos) << dos.failure;
    EXPECT_FALSE(runs.standIn.result.ok);
    EXPECT_FALSE(runs.dos.drive->exists(jobtest::kDorozFile));
    EXPECT_EQ(dos.output, runs.standIn.result.transcript);
}

}  // namespace
}  // namespace tarn::test
