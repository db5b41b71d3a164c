// The more prompt and the press-Enter prompt on both builds: which keys are
// offered, what each answer means, and what is shown when prompt 4 or 7 is
// missing or odd.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/session/prompt_display_fixture.h"

namespace prompttest {
namespace {

using tarn::test::runsAgree;

constexpr int MoreStop = 0, MoreContinue = 1, MoreNonStop = 2;

struct MoreCase {
    const char* name;
    std::optional<FixturePrompt> prompt4;   // none: the language file has no prompt 4
    std::string key;
    int answer;
    std::string offered;                    // the keys wait_key_in is given
};
void PrintTo(const MoreCase& c, std::ostream* os) { *os << c.name; }

const FixturePrompt kMore = {"More? ", "YN=", 0x0E, 0x0F};

const MoreCase kMoreCases[] = {
    {"LowerYContinues", kMore, "y", MoreContinue, "YN=\\r"},
    {"UpperYContinues", kMore, "Y", MoreContinue, "YN=\\r"},
    {"EnterContinues", kMore, "\r", MoreContinue, "YN=\\r"},
    {"LowerNStops", kMore, "n", MoreStop, "YN=\\r"},
    {"UpperNStops", kMore, "N", MoreStop, "YN=\\r"},
    {"EqualsGoesOnWithoutPausing", kMore, "=", MoreNonStop, "YN=\\r"},
    {"LowerCaseHotKeysAreOfferedUpperCased", FixturePrompt{"More? ", "jnx", 0x0E, 0x0F}, "x", MoreNonStop, "JNX\\r"},
    // The second and third hot-keys the same: stop wins.
    {"SameSecondAndThirdKeyStops", FixturePrompt{"More? ", "YNN", 0x0E, 0x0F}, "n", MoreStop, "YNN\\r"},
    // Without prompt 4, or without its hot-keys, Enter alone is offered and continues.
    {"NoPrompt4", std::nullopt, "\r", MoreContinue, "\\r"},
    {"NoHotKeys", FixturePrompt{"More? ", "", 0x0E, 0x0F}, "\r", MoreContinue, "\\r"},
    // One hot-key: the Enter added after it is no stop key.
    {"OneHotKeyEnterContinues", FixturePrompt{"More? ", "Y", 0x0E, 0x0F}, "\r", MoreContinue, "Y\\r"},
    // Two hot-keys: the Enter added after them stands where a non-stop key
    // would, and is none; the second is still the stop key.
    {"TwoHotKeysEnterContinues", FixturePrompt{"More? ", "YN", 0x0E, 0x0F}, "\r", MoreContinue, "YN\\r"},
    {"TwoHotKeysSecondStops", FixturePrompt{"More? ", "YN", 0x0E, 0x0F}, "n", MoreStop, "YN\\r"},
    // More than four hot-keys: the first four are offered, the buffer holds no more.
    {"SixHotKeysOfferTheFirstFour", FixturePrompt{"More? ", "ABCDEF", 0x0E, 0x0F}, "c", MoreNonStop, "ABCD\\r"},
    {"FourthHotKeyContinues", FixturePrompt{"More? ", "ABCDEF", 0x0E, 0x0F}, "D", MoreContinue, "ABCD\\r"},
    {"FifthHotKeyIsNotOffered", FixturePrompt{"More? ", "ABCDEF", 0x0E, 0x0F}, "EB", MoreStop, "ABCD\\r"},
};

class MorePromptAnswers : public ::testing::TestWithParam<MoreCase> {};

TEST_P(MorePromptAnswers, OnBothBuilds) {
    const MoreCase& c = GetParam();
    PromptBbs bbs;
    bbs.prompts[1] = {"one", "", 0x07, 0x07};
    if (c.prompt4) bbs.prompts[4] = *c.prompt4;
    bbs.keys = keysOf(c.key);
    const BothRuns runs = runPromptProbe(bbs, kProbeMorePrompt);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{c.answer});
    const std::string shown = c.prompt4 ? "{0x0e}More? " : "";
    const std::string answer = c.key.substr(c.key.size() - 1);
    std::string logged = answer == "\r" ? "'\\r'" : "'" + answer + "'";
    // The host notes the keys it passed over while waiting.
    if (c.key.size() > 1) logged += " -> skipped '" + c.key.substr(0, 1) + "'";
    EXPECT_EQ(screenOps(runs.image.result.callLog), shown + "<wait_key_in(\"" + c.offered + "\") = " + logged + ">");
}

INSTANTIATE_TEST_SUITE_P(Cases, MorePromptAnswers, ::testing::ValuesIn(kMoreCases),
                         [](const ::testing::TestParamInfo<MoreCase>& info) { return std::string(info.param.name); });

TEST(MorePrompt, AMenuCommandInPrompt4AddsTheQuestionThroughTheHost) {
    PromptBbs bbs;
    bbs.prompts[4] = {"@pMORE@", "yn=", 0x0E, 0x0F};
    bbs.keys = keysOf("=");
    const BothRuns runs = runPromptProbe(bbs, kProbeMorePrompt);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{MoreNonStop});
    // The hot-keys as stored, before they are upper-cased for the wait.
    EXPECT_EQ(screenOps(runs.image.result.callLog),
              "{0x0e}<menu_function(60, \"MORE\") = 0><printf_user(\"more (%c/%c/%c)? \", 'y', 'n', '=') = 14>"
              "<wait_key_in(\"YN=\\r\") = '='>");
}

TEST(MorePrompt, WithoutALanguageFileEnterContinues) {
    PromptBbs bbs;
    bbs.languageFile = false;
    bbs.keys = keysOf("\r");
    const BothRuns runs = runPromptProbe(bbs, kProbeMorePrompt);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{MoreContinue});
    EXPECT_EQ(screenOps(runs.image.result.callLog), "<wait_key_in(\"\\r\") = '\\r'>");
}

TEST(PressEnterPrompt, ShowsPrompt7AndWaitsForEnterWithOrWithoutIt) {
    PromptBbs bbs;
    bbs.prompts[7] = {"Press ^Enter^ ", "XYZ", 0x0B, 0x0F};
    bbs.keys = keysOf("x\r");
    const BothRuns shown = runPromptProbe(bbs, kProbePressEnter);
    ASSERT_TRUE(runsAgree(shown));
    ASSERT_TRUE(shown.image.result.ok) << shown.image.result.failure;
    // Its own hot-keys are not waited for: only Enter.
    EXPECT_EQ(screenOps(shown.image.result.callLog), "{0x0b}Press {0x0f}Enter{0x0b} <wait_key_in(\"\\r\") = '\\r' -> skipped 'x'>");

    bbs.languageFile = false;
    const BothRuns unshown = runPromptProbe(bbs, kProbePressEnter);
    ASSERT_TRUE(runsAgree(unshown));
    EXPECT_EQ(screenOps(unshown.image.result.callLog), "<wait_key_in(\"\\r\") = '\\r' -> skipped 'x'>");
}

}  // namespace
}  // namespace prompttest
