// The node message job with the caller's language file, on both builds: its
// prompt codes show their prompts in colour, the follow-up prompt comes once,
// and the job ends with the closing and press-Enter prompts unless a command
// line ran.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/session/job_fixture.h"
#include "tests/session/prompt_display_fixture.h"

namespace prompttest {
namespace {

using tarn::test::runsAgree;

const std::string kClear = "<printf_user(\"\\x1b[2J\") = 4>";
const std::string kProbePressEnter = "{0x0b}Enter?<wait_key_in(\"\\r\") = '\\r'>";
const std::string kClosing = "{0x0a}bye" + kProbePressEnter;

PromptBbs jobBbs() {
    PromptBbs bbs;
    bbs.prompts[4] = {"More? ", "YN=", 0x0E, 0x0F};
    bbs.prompts[7] = {"Enter?", "", 0x0B, 0x0F};
    bbs.prompts[68] = {"^Private^", "", 0x0D, 0x0F};
    bbs.prompts[69] = {"[69]", "", 0x0C, 0x0F};
    bbs.prompts[70] = {"bye", "", 0x0A, 0x0F};
    bbs.prompts[234] = {"--", "", 0x08, 0x0F};
    bbs.keys = keysOf("\r");
    return bbs;
}

struct JobCase {
    const char* name;
    std::string message;
    std::string ops;   // after the clear screen
    std::string keys = "\r";
    std::vector<std::pair<std::size_t, FixturePrompt>> prompts = {};   // replacing jobBbs's
    bool withoutJobPrompts = false;   // a language file with prompt 1 alone
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

const JobCase kJobCases[] = {
    {"PromptCodeSixShows69AndTheFollowUpAtTheLineEnd", "a\x0b]006b\r\nc\r\n",
     "a{0x0c}[69]b{0x08}--\nc\n" + kClosing},
    {"PromptCodeSevenShows68InItsColours", "\x0b]017\r\n", "{0x0d}{0x0f}Private{0x0d}{0x08}--\n" + kClosing},
    {"TheFollowUpComesOnce", "\x0b]006\r\n\x0b]006\r\n", "{0x0c}[69]{0x08}--\n{0x0c}[69]\n" + kClosing},
    {"APromptWithHotKeysHoldsTheJobUntilOneIsPressed", "x\x0b]006\r\n",
     "x{0x0c}[69]<wait_key_in(\"YN\") = 'n'>{0x08}--\n" + kClosing, "n\r", {{69, {"[69]", "YN", 0x0C, 0x0F}}}},
    {"ACommandLineMeansNoClosingPrompts", "\x18" "door *N|ok\r\n", "<menu_function(7, \"door *#\") = 0>ok\n"},
    {"WithoutThePromptsTheCallerStillPressesEnter", "a\x0b]006\r\n", "a\n<wait_key_in(\"\\r\") = '\\r'>", "\r",
     {}, true},
};

class JobPrompts : public ::testing::TestWithParam<JobCase> {};

TEST_P(JobPrompts, OnBothBuilds) {
    const JobCase& c = GetParam();
    PromptBbs bbs = jobBbs();
    for (const auto& [number, prompt] : c.prompts) bbs.prompts[number] = prompt;
    if (c.withoutJobPrompts) bbs.prompts = {{1, {}}};
    bbs.keys = keysOf(c.keys);
    const tarn::test::BothRuns runs = tarn::test::runOnBothBuilds([&](const TempDrive& d, BbsSetup& s) {
        bbs.prepare(d, s);
        jobtest::standardBbs(d, s);
        s.host.keys = keysOf(c.keys);
        d.write(jobtest::kDorozFile, c.message);
    });
    ASSERT_TRUE(runsAgree(runs));
    const tarn::RunResult& r = runs.image.result;
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(screenOps(r.callLog), kClear + c.ops);
    EXPECT_FALSE(runs.image.drive->exists(jobtest::kDorozFile));
    EXPECT_EQ(r.keyboardBuffer, std::vector<std::uint16_t>{jobtest::kEnter});
    // The prompt output is made once the message file is open and before the
    // screen is cleared: the language file is opened in between.
    const std::size_t message = jobtest::firstCall(r.callLog, "fopen");
    const std::size_t language = jobtest::firstCall(r.callLog, "fopen", message + 1);
    ASSERT_NE(language, std::string::npos);
    EXPECT_TRUE(startsWith(r.callLog[message], "fopen(\"C:\\\\DOROZ\\\\node1.ra\", \"r\")")) << r.callLog[message];
    EXPECT_TRUE(startsWith(r.callLog[language], "fopen(\"C:\\\\LANG\\\\ENGLISH.TWL\", \"rb\")")) << r.callLog[language];
    EXPECT_LT(language, jobtest::firstCall(r.callLog, "printf_user"));
}

INSTANTIATE_TEST_SUITE_P(Cases, JobPrompts, ::testing::ValuesIn(kJobCases),
                         [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

// The follow-up prompt and the closing prompt are owed once per load: a later
// main call of the same load shows neither again.
class JobPromptsAcrossCalls : public ::testing::TestWithParam<tarn::Build> {};

TEST_P(JobPromptsAcrossCalls, TheStaticWordsKeepTheirValues) {
    TempDrive drive;
    BbsSetup setup;
    setup.host.driveC = drive.root();
    const PromptBbs bbs = jobBbs();
    bbs.prepare(drive, setup);
    jobtest::standardBbs(drive, setup);
    setup.host.keys = keysOf("\r");
    tarn::Session session(setup, GetParam());
    session.load();
    drive.write(jobtest::kDorozFile, "\x0b]006\r\n");
    const tarn::RunResult first = session.callMain();
    ASSERT_TRUE(first.ok) << first.failure;
    EXPECT_EQ(screenOps(first.callLog), kClear + "{0x0c}[69]{0x08}--\n" + kClosing);
    drive.write(jobtest::kDorozFile, "\x0b]006\r\n\x18" "cmd|\r\n");
    const tarn::RunResult second = session.callMain();
    ASSERT_TRUE(second.ok) << second.failure;
    EXPECT_EQ(screenOps(second.callLog), kClear + "{0x0c}[69]\n<menu_function(7, \"cmd\") = 0>\n");
    drive.write(jobtest::kDorozFile, "plain\r\n");
    const tarn::RunResult third = session.callMain();
    ASSERT_TRUE(third.ok) << third.failure;
    EXPECT_EQ(screenOps(third.callLog), kClear + "plain\n");
    session.unload();
}

INSTANTIATE_TEST_SUITE_P(Builds, JobPromptsAcrossCalls, tarn::test::kBothBuilds, tarn::test::buildName);

}  // namespace
}  // namespace prompttest
