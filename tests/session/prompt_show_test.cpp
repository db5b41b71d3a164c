// showPrompt on both builds: colours, carets, backslash escapes, line feeds,
// the embedded commands and the wait for a hot-key, one case a row, read from
// the call log as the caller's screen operations.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/session/prompt_display_fixture.h"

namespace prompttest {
namespace {

using tarn::test::runsAgree;

// Prompt texts from three tables are run through the display probe on the native and the image
// build. Each test copies its row into a PromptBbs, has runPromptProbe run both builds, and
// requires runsAgree before anything else, so the row's expectations need to be held against the
// image run alone. The first table compares the screen operations, the second the memcpy calls in
// the same call log, and the third the number reported after a hot-key wait. A separate test asks
// for prompts that are not there.
struct ShowCase {
    const char* name;
    std::vector<FixturePrompt> prompts;   // prompts 1, 2, ... shown in order
    // A colour change is written {0x0a}, a logged call stands in angle brackets, and the rest is
    // text as sent. In the row with <news> the brackets are the prompt's own text around the shown
    // file.
    std::string ops;                      // what the caller's screen is told
    // One number for each prompt in the list, in the order shown: two prompts need {0, 0}.
    std::vector<int> results;
    // Maps a file name to its contents. The empty default lets rows that need no file leave it
    // out.
    std::map<std::string, std::string> displayFiles = {};
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShowCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

// The hot-keys stay empty, as these rows test the display and not the answer. The default colours
// are the {0x0a} and {0x0f} seen throughout the expected operations.
FixturePrompt text(const std::string& t, std::uint8_t colour = 0x0A, std::uint8_t highlight = 0x0F) {
    return {t, "", colour, highlight};
}

// Every ops string starts with the prompt's own colour, even for an empty text. In the row with
// ESC[1;31m the second {0x0a} comes from the 1, which asks for the bright bit that 0x0A already
// has; the 31 then swaps the green foreground for red and keeps the bright bit, which gives
// {0x0c}.
const ShowCase kShowCases[] = {
    {"PlainTextInItsColour", {text("Hi")}, "{0x0a}Hi", {0}},
    {"TwoCaretsSwitchToTheHighlightAndBack", {text("a^b^c")}, "{0x0a}a{0x0f}b{0x0a}c", {0}},
    {"OneCaretEndsInTheHighlightAndTheNextPromptStartsInItsOwn", {text("^x"), text("y", 0x1B)},
     "{0x0a}{0x0f}x{0x1b}y", {0, 0}},
    {"BackslashCaretIsACaretAndLeavesTheColour", {text("a\\^b")}, "{0x0a}a^b", {0}},
    {"TwoBackslashesSendABackspace", {text("a\\\\b")}, "{0x0a}a<'\\x08'>b", {0}},
    {"ABackslashBeforeAnythingElseStartsAColourCode", {text("a\\1Fb")}, "{0x0a}a{0x1f}b", {0}},
    {"ABackslashAtTheEndIsText", {text("a\\")}, "{0x0a}a\\", {0}},
    {"LineFeedIsCarriageReturnAndLineFeed", {text("a\nb")}, "{0x0a}a\r\nb", {0}},
    // ^ is a final byte: it ends the sequence (one without effect) and switches nothing.
    {"ACaretInsideAnAnsiSequenceIsOneOfItsBytes", {text("\x1b[^mz")}, "{0x0a}mz", {0}},
    {"AnsiColoursInTheText", {text("\x1b[1;31mR")}, "{0x0a}{0x0a}{0x0c}R", {0}},
    {"DisplayFileCommandShowsTheFileAndNothingOfTheCommand", {text("<@aNEWS@>")}, "{0x0a}<news>", {0},
     {{"NEWS.ASC", "news"}}},
    // DOS cuts the name to eight characters.
    {"NineCharacterNameIsAFile", {text("@aABCDEFGHI@")}, "{0x0a}nine", {0}, {{"ABCDEFGH.ASC", "nine"}}},
    {"TenCharacterNameIsText", {text("@aABCDEFGHIJ@")}, "{0x0a}@aABCDEFGHIJ@", {0}, {{"ABCDEFGH.ASC", "ten"}}},
    {"ElevenCharacterNameIsText", {text("@aVERYLONGNAM@")}, "{0x0a}@aVERYLONGNAM@", {0}},
    {"MenuCommandRunsFunction60", {text("x@pGOODBYE@y")}, "{0x0a}x<menu_function(60, \"GOODBYE\") = 0>y", {0}},
    {"EmptyMenuName", {text("@p@")}, "{0x0a}<menu_function(60, \"\") = 0>", {0}},
    {"AtSignLastIsText", {text("mail@")}, "{0x0a}mail@", {0}},
    {"AtSignWithoutClosingIsText", {text("a@pNAME")}, "{0x0a}a@pNAME", {0}},
    {"UpperCaseLettersAreText", {text("@ANEWS@@PX@")}, "{0x0a}@ANEWS@@PX@", {0}, {{"NEWS.ASC", "news"}}},
    // The second at sign of a command that is text starts a command of its own.
    {"OtherLetterThenACommand", {text("@xy@pZ@")}, "{0x0a}@xy<menu_function(60, \"Z\") = 0>", {0}},
    // Too long for the 84-byte name buffer: text rather than a cut name.
    {"NameTooLongForTheBufferIsText", {text("@p" + std::string(84, 'N') + "@")},
     "{0x0a}@p" + std::string(84, 'N') + "@", {0}},
    {"NameThatJustFitsTheBuffer", {text("@p" + std::string(83, 'N') + "@")},
     "{0x0a}<menu_function(60, \"" + std::string(83, 'N') + "\") = 0>", {0}},
    {"EmptyText", {text("")}, "{0x0a}", {0}},
};

class PromptShow : public ::testing::TestWithParam<ShowCase> {};

// Shows all prompts of a row in a single run, so that a colour left over from one prompt would be
// seen in the next.
TEST_P(PromptShow, OnBothBuilds) {
    const ShowCase& c = GetParam();
    PromptBbs bbs;
    std::string list;
    // Prompt numbers start at 1, so index 0 becomes prompt 1; a row with two prompts gives the
    // list "1,2".
    for (std::size_t i = 0; i < c.prompts.size(); ++i) {
        bbs.prompts[i + 1] = c.prompts[i];
        list += (i == 0 ? "" : ",") + std::to_string(i + 1);
    }
    bbs.promptList = list;
    bbs.displayFiles = c.displayFiles;
    const BothRuns runs = runPromptProbe(bbs, kProbeShowPrompts);
    ASSERT_TRUE(runsAgree(runs));
    // Stops here if the run failed, since the log of a broken run would only add misleading
    // differences.
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(screenOps(runs.image.result.callLog), c.ops);
    EXPECT_EQ(reports(runs.image.result), c.results);
}

// The row's name becomes part of the test's name, so it must be unique within the table and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, PromptShow, ::testing::ValuesIn(kShowCases),
                         [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

// The one prompt that exists comes last in the list, which shows that three failed lookups neither
// stop the run nor leave output behind: the results are -1, -1, -1, 0 and only "one" is on the
// screen.
TEST(PromptShowMissing, APromptThatCannotBeFoundWritesNothing) {
    PromptBbs bbs;
    bbs.prompts[1] = text("one");
    bbs.promptList = "2,0,-1,1";
    const BothRuns present = runPromptProbe(bbs, kProbeShowPrompts);
    ASSERT_TRUE(runsAgree(present));
    EXPECT_EQ(reports(present.image.result), (std::vector<int>{-1, -1, -1, 0}));
    EXPECT_EQ(screenOps(present.image.result.callLog), "{0x0a}one");

    // Prompt 1 is still set in bbs, but without the language file even that number gives -1 and
    // nothing is written.
    bbs.languageFile = false;
    const BothRuns absent = runPromptProbe(bbs, kProbeShowPrompts);
    ASSERT_TRUE(runsAgree(absent));
    EXPECT_EQ(reports(absent.image.result), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(screenOps(absent.image.result.callLog), "");
}

// A command closed by an at sign copies its name first, whether it then shows a
// display file, runs the menu function or comes out as text; a name too long
// for the buffer is never copied. The copies in the call log, one row a prompt.
struct NameCopyCase {
    const char* name;
    std::string text;
    // The expected memcpy calls in order, without their results. An empty list is a check too: no
    // copy may appear in the log.
    std::vector<std::string> copies;
    std::map<std::string, std::string> displayFiles = {};
};
void PrintTo(const NameCopyCase& c, std::ostream* os) { *os << c.name; }

// The length in each copy is that of the name alone, without a terminating zero: GOODBYE gives 7.
// A name of 83 is copied, one of 84 is not.
const NameCopyCase kNameCopyCases[] = {
    {"DisplayFile", "<@aNEWS@>", {"memcpy(buf, \"NEWS\", 4)"}, {{"NEWS.ASC", "news"}}},
    {"DisplayNameTooLongIsText", "@aVERYLONGNAM@", {"memcpy(buf, \"VERYLONGNAM\", 11)"}},
    {"OtherLetterIsText", "@xy@", {"memcpy(buf, \"y\", 1)"}},
    {"UpperCaseLetterIsText", "@ANEWS@", {"memcpy(buf, \"NEWS\", 4)"}, {{"NEWS.ASC", "news"}}},
    {"MenuCommand", "x@pGOODBYE@y", {"memcpy(buf, \"GOODBYE\", 7)"}},
    {"MenuNameThatJustFits", "@p" + std::string(83, 'N') + "@",
     {"memcpy(buf, \"" + std::string(83, 'N') + "\", 83)"}},
    {"MenuNameTooLong", "@p" + std::string(84, 'N') + "@", {}},
    {"TwoCommands", "@aNEWS@@pBYE@", {"memcpy(buf, \"NEWS\", 4)", "memcpy(buf, \"BYE\", 3)"},
     {{"NEWS.ASC", "news"}}},
};

class PromptNameCopy : public ::testing::TestWithParam<NameCopyCase> {};

// Looks at the same probe run as PromptShow, but at the memory copies, which a check of the screen
// operations alone would not pin down.
TEST_P(PromptNameCopy, OnBothBuilds) {
    const NameCopyCase& c = GetParam();
    PromptBbs bbs;
    bbs.prompts[1] = text(c.text);
    bbs.promptList = "1";
    bbs.displayFiles = c.displayFiles;
    const BothRuns runs = runPromptProbe(bbs, kProbeShowPrompts);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    std::vector<std::string> copies;
    // Keeps each memcpy line up to its closing parenthesis and drops the result after it. A line
    // without ") = " would become an empty string, because npos + 1 wraps to 0, and the comparison
    // would then fail.
    for (const std::string& line : runs.image.result.callLog)
        if (line.rfind("memcpy(", 0) == 0) copies.push_back(line.substr(0, line.find(") = ") + 1));
    EXPECT_EQ(copies, c.copies);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptNameCopy, ::testing::ValuesIn(kNameCopyCases),
                         [](const ::testing::TestParamInfo<NameCopyCase>& info) { return std::string(info.param.name); });

struct WaitCase {
    const char* name;
    std::string hotKeys;
    std::string keys;
    // The position of the answering key in hotKeys, counted from 1, or 0 when there are no
    // hot-keys: "n" against "YN" gives 2.
    int result;
    bool waits;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

// In the row with "xqN" the x and q are no hot-keys and are passed over; the N then answers as the
// second key, so the result is 2.
const WaitCase kWaitCases[] = {
    {"NoHotKeysReturnsAtOnce", "", "", 0, false},
    {"SecondHotKeyInOtherCase", "YN", "n", 2, true},
    {"FirstHotKey", "YN", "Y", 1, true},
    {"OnlyItsOwnKeysAnswer", "YN", "xqN", 2, true},
    {"DigitHotKeys", "123", "3", 3, true},
};

class PromptWait : public ::testing::TestWithParam<WaitCase> {};

// Uses the probe job that waits after showing, where the other tests here only show.
TEST_P(PromptWait, OnBothBuilds) {
    const WaitCase& c = GetParam();
    PromptBbs bbs;
    bbs.prompts[1] = {"Ok? ", c.hotKeys, 0x07, 0x0F};
    bbs.promptList = "1";
    bbs.keys = keysOf(c.keys);
    const BothRuns runs = runPromptProbe(bbs, kProbeShowPromptsWaiting);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{c.result});
    // The closing quote follows the hot-keys directly, so this also checks that no Enter is added
    // to them, as it is for the more prompt.
    EXPECT_EQ(count(runs.image.result.callLog, "wait_key_in(\"" + c.hotKeys + "\")"), c.waits ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptWait, ::testing::ValuesIn(kWaitCases),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace prompttest
