// The node message job's control codes and its two static words, seen through
// the probe plug-in, whose prompt output reports every call as a marker in the
// caller's text ("<prompt 69 wait 1>"). Every scenario runs on both builds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/session/job_fixture.h"
#include "tests/support/BuildComparison.h"

namespace jobtest {
namespace {

using tarn::Build;
using tarn::PluginPaths;
using tarn::RunResult;
using tarn::Session;
using tarn::test::BothRuns;
using tarn::test::runOnBothBuilds;
using tarn::test::runsAgree;

constexpr const char* kSetUp = "<set up>";
constexpr const char* kTornDown = "<torn down>";
constexpr const char* kPressEnter = "<press enter>";
const std::string kClosing = std::string("<prompt 70 wait 1>") + kPressEnter;

std::string prompt(int number) { return "<prompt " + std::to_string(number) + " wait 1>"; }

// What the caller is sent for a delivered file whose lines show as body.
std::string delivered(const std::string& body, bool closing) {
    return std::string(kSetUp) + kClearScreen + body + (closing ? kClosing : "") + kTornDown;
}

BothRuns runWatched(const std::string& file) {
    return runOnBothBuilds(
        [&](const TempDrive& d, BbsSetup& s) {
            standardBbs(d, s);
            d.write(kDorozFile, file);
        },
        PluginPaths::probe(), kProbeHostio, kProbeWatchedDelivery);
}

struct CodeCase {
    const char* name;
    std::string file;
    std::string body;   // between the clear screen and the closing prompts
    bool closing;
};

const CodeCase kCodeCases[] = {
    {"SixShows69ThenTheFollowUpAtTheLineEnd", "a\x0b]006b\r\nc\r\n",
     "a" + prompt(69) + "b" + prompt(234) + "\nc\n", true},
    {"SevenShows68", "a\x0b]017b\r\n", "a" + prompt(68) + "b" + prompt(234) + "\n", true},
    // c1 and c2 are never looked at, a ^K among them included.
    {"OnlyTheThirdCharacterCounts", "\x0b]ZZ6\x0b]6\x0b" "7\r\n", prompt(69) + prompt(68) + prompt(234) + "\n",
     true},
    {"OtherSelectorsShowNothingAndOweNoFollowUp", "a\x0b]005b\r\nc\x0b]00Xd\r\n", "ab\ncd\n", true},
    {"TwoCodesOnALineThenOneFollowUp", "\x0b]006\x0b]017x\r\n",
     prompt(69) + prompt(68) + "x" + prompt(234) + "\n", true},
    {"TheFollowUpComesOnceForTheWholeFile", "a\x0b]006\r\nb\x0b]017\r\nc\r\n",
     "a" + prompt(69) + prompt(234) + "\nb" + prompt(68) + "\nc\n", true},
    {"NoFollowUpWithoutAnotherLineEnd", "a\r\nb\x0b]006", "a\nb" + prompt(69), true},
    {"LineEndTakenAsTheSelector", "a\x0b]12\r\nb\x0b]006\r\n", "ab" + prompt(69) + prompt(234) + "\n", true},
    // The earlier line leaves "006" behind the later one's NUL in the line buffer.
    {"CutShortAtTheEndOfTheFileReadsNothingPastTheLine", "ab006\r\n\x0b]", "ab006\n", true},
    {"CutShortBeforeTheLineEndReadsNothingPastTheLine", "ab006\r\n\x0b]\r\nc\r\n", "ab006\nc\n", true},
    {"CutShortByOneCharacter", "xy006\r\n\x0b]0\r\n", "xy006\n", true},
    {"CtrlKAloneIsDropped", "a\x0b" "b\x0b\r\n", "ab\n", true},
    {"ACommandLineMeansNoClosingPrompts", "a\r\n\x18" "cmd|b\r\n", "a\nb\n", false},
    {"ACommandLineOnTheLastLine", "a\x0b]006\r\nb\x18" "cmd|", "a" + prompt(69) + prompt(234) + "\nb", false},
    {"ACtrlXWithoutBarIsNoCommandLine", "a\x18" "cmd\r\n", "a\x18" "cmd\n", true},
    {"EmptyFile", "", "", true},
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class JobControlCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(JobControlCodes, OnBothBuilds) {
    const CodeCase& c = GetParam();
    const BothRuns runs = runWatched(c.file);
    ASSERT_TRUE(runsAgree(runs));
    const RunResult& r = runs.image.result;
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.transcript, delivered(c.body, c.closing));
    EXPECT_FALSE(runs.image.drive->exists(kDorozFile));
    EXPECT_FALSE(runs.native.drive->exists(kDorozFile));
    EXPECT_EQ(r.keyboardBuffer, std::vector<std::uint16_t>{kEnter});
    // The prompt output is set up before the screen is cleared; the closing
    // prompts come after the delete; Enter is pushed before the tear-down.
    const std::vector<std::string>& log = r.callLog;
    const std::size_t setUp = firstCall(log, "printf_user");
    ASSERT_NE(setUp, std::string::npos);
    EXPECT_EQ(log[setUp], "printf_user(\"<set up>\") = 8");
    EXPECT_EQ(log[setUp + 1], "printf_user(\"\\x1b[2J\") = 4");
    const std::size_t unlink = firstCall(log, "unlink");
    const std::size_t push = firstCall(log, "int86");
    const std::size_t tornDown = lastCall(log, "printf_user");
    ASSERT_NE(unlink, std::string::npos);
    ASSERT_NE(push, std::string::npos);
    EXPECT_LT(unlink, push);
    EXPECT_LT(push, tornDown);
    EXPECT_EQ(log[tornDown], "printf_user(\"<torn down>\") = 11");
    if (c.closing) {
        const std::size_t closing = firstCall(log, "printf_user", unlink);
        ASSERT_NE(closing, std::string::npos);
        EXPECT_EQ(log[closing], "printf_user(\"<prompt %d wait %d>\", 70, 1) = 18");
        EXPECT_LT(closing, push);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JobControlCodes, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(JobControlCodesNotOpenable, NoPromptOutputIsMade) {
    const BothRuns runs = runOnBothBuilds(
        [](const TempDrive& d, BbsSetup& s) {
            standardBbs(d, s);
            d.write(kDorozFile, "a\x0b]006\r\n");
            s.host.failOpenAt = 1;
        },
        PluginPaths::probe(), kProbeHostio, kProbeWatchedDelivery);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript, "");
    EXPECT_TRUE(runs.image.drive->exists(kDorozFile));
    EXPECT_TRUE(runs.image.result.keyboardBuffer.empty());
}

// Two node messages for one caller: both delivered by main-entry calls of one
// load, or each by a load of its own.
struct TwoMessages {
    RunResult first;
    RunResult second;
};

const std::string kFirstMessage = "\x18" "cmd|a\x0b]006\r\n";
const std::string kSecondMessage = "b\x0b]017\r\n";

TwoMessages deliverTwo(Build build, bool reloadBetween) {
    TempDrive drive;
    BbsSetup setup;
    setup.host.driveC = drive.root();
    standardBbs(drive, setup);
    drive.write(kDorozFile, kFirstMessage);
    Session session(setup, build, PluginPaths::probe());
    TwoMessages runs;
    session.load();
    runs.first = session.callMain(kProbeHostio, kProbeWatchedDelivery, 0);
    if (reloadBetween) {
        session.unload();
        session.load();
    }
    drive.write(kDorozFile, kSecondMessage);
    runs.second = session.callMain(kProbeHostio, kProbeWatchedDelivery, 0);
    session.unload();
    EXPECT_FALSE(drive.exists(kDorozFile));
    return runs;
}

TEST(JobStaticWords, KeepTheirValuesAcrossCallsOfOneLoad) {
    const TwoMessages native = deliverTwo(Build::Native, false);
    const TwoMessages image = deliverTwo(Build::Image, false);
    ASSERT_TRUE(runsAgree(native.first, image.first));
    ASSERT_TRUE(runsAgree(native.second, image.second));
    // The first call's command line cleared closingPromptOwed and its prompt
    // code used up the follow-up; the second call finds both as they were left.
    EXPECT_EQ(image.first.transcript, delivered("a" + prompt(69) + prompt(234) + "\n", false));
    EXPECT_EQ(image.second.transcript, delivered("b" + prompt(68) + "\n", false));
}

TEST(JobStaticWords, StartAfreshAtEveryLoad) {
    const TwoMessages native = deliverTwo(Build::Native, true);
    const TwoMessages image = deliverTwo(Build::Image, true);
    ASSERT_TRUE(runsAgree(native.first, image.first));
    ASSERT_TRUE(runsAgree(native.second, image.second));
    EXPECT_EQ(image.first.transcript, delivered("a" + prompt(69) + prompt(234) + "\n", false));
    EXPECT_EQ(image.second.transcript, delivered("b" + prompt(68) + prompt(234) + "\n", true));
}

}  // namespace
}  // namespace jobtest
