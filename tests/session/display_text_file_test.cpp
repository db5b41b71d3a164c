// showTextFile on both builds: its control codes, the keyboard poll every
// 2400th character, the stop, pause and hot keys, page pausing with the more
// prompt, and the results.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/session/prompt_display_fixture.h"

namespace prompttest {
namespace {

using tarn::test::runsAgree;

constexpr int DisplayDone = 0, DisplayStopped = 1, DisplayNotOpened = 2;
constexpr std::size_t kPoll = 2400;
const char* kFile = "C:\\TXT\\F.ASC";

// n characters of text without a line end or a control code.
std::string filler(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// lines "L1\r\n", "L2\r\n", ... from first to last.
std::string numberedLines(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) s += "L" + std::to_string(i) + "\r\n";
    return s;
}

PromptBbs fileBbs(const std::string& bytes) {
    PromptBbs bbs;
    bbs.prompts[4] = {"More? ", "YN=", 0x0E, 0x0F};
    bbs.displayFiles["F.ASC"] = bytes;
    bbs.file = kFile;
    bbs.screenLength = 2000;   // no more prompts unless a case asks for them
    return bbs;
}

struct FileCase {
    const char* name;
    PromptBbs bbs;
    int result;
    std::string ops;   // empty: not checked
    std::int16_t step = kProbeTextFile;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

PromptBbs with(PromptBbs bbs, const std::function<void(PromptBbs&)>& change) {
    change(bbs);
    return bbs;
}

// The files fopen opened.
std::size_t opens(const std::vector<std::string>& log) {
    std::size_t n = 0;
    for (const std::string& line : log) n += startsWith(line, "fopen(") && line.find(" = FILE#") != std::string::npos;
    return n;
}

const FileCase kFileCases[] = {
    {"EmptyFileIsDoneAndWritesNothing", fileBbs(""), DisplayDone, ""},
    {"TextReachesTheCaller", fileBbs("ab\r\nc"), DisplayDone, "ab\r\nc"},
    {"NoPathIsNotOpened", with(fileBbs("x"), [](PromptBbs& b) { b.file.reset(); }), DisplayNotOpened, ""},
    {"MissingFileIsNotOpened", with(fileBbs("x"), [](PromptBbs& b) { b.file = "C:\\TXT\\NONE.ASC"; }),
     DisplayNotOpened, ""},
    {"CtrlAWaitsForEnterAndIsNotShown", with(fileBbs("a\x01" "b"), [](PromptBbs& b) { b.keys = keysOf("\r"); }),
     DisplayDone, "a<wait_key_in(\"\\r\") = '\\r'>b"},
    // Each character the stream writes comes after a <mark>: the bell has none.
    {"CtrlGRingsTheBellStraightToTheCaller", fileBbs("a\x07" "b"), DisplayDone, "<mark>a<'\\x07'><mark>b",
     kProbeMarkedTextFile},
    {"CtrlLClearsTheScreenThroughTheDriver", fileBbs("a\x0c" "b"), DisplayDone, "a<gotoxy_user(1, 1)><printf_user(\"\\x0c\") = 1>b"},
    {"CtrlWPauses", fileBbs("a\x17" "b"), DisplayDone, "a<delay(100)>b"},
    {"OtherLowBytesAreText", fileBbs("\x06\x0e\x10\x18"), DisplayDone,
     "<mark><'\\x06'><mark><'\\x0e'><mark><'\\x10'><mark><'\\x18'>", kProbeMarkedTextFile},
    // ^Z ends the text as the end of the file does: the SAUCE record after it
    // (whose type bytes are ^A) is neither shown nor waited on.
    {"CtrlZEndsTheText", fileBbs("ab\x1a" "SAUCE00 Title\x01\x01" "cd"), DisplayDone, "ab"},
    {"CtrlZFirstEndsAtOnce", fileBbs("\x1a" "ab"), DisplayDone, ""},
    // Taken in by a code it is no end: here AVATAR's colour byte.
    {"CtrlZInsideACodeIsNoEnd", fileBbs("\x16\x01\x1a" "ab"), DisplayDone, "{0x1a}ab"},
    // Inside a code a control byte goes to the stream, here into the ANSI
    // handler's sequence: no wait for Enter.
    {"ControlByteInsideASequenceIsNotActedOn", fileBbs("\x1b[\x01" "z"), DisplayDone, "z"},
    // A read that fails before the end ends the display there: the file was
    // not shown (the fourth read fails here, the first in the next).
    {"ReadErrorEndsTheDisplay", with(fileBbs("abcdefghij"), [](PromptBbs& b) { b.failReadAt = 4; }),
     DisplayNotOpened, "abc"},
    // The same inside a code's parameters, which the display reads in a run.
    {"ReadErrorInsideACodeEndsTheDisplay", with(fileBbs("ab\x1b[12;34mcd"), [](PromptBbs& b) { b.failReadAt = 6; }),
     DisplayNotOpened, "ab"},
    {"ReadErrorAtTheFirstCharacter", with(fileBbs("abcdefghij"), [](PromptBbs& b) { b.failReadAt = 1; }),
     DisplayNotOpened, ""},
    // A code half-collected at the end is dropped.
    {"CodeCutOffAtTheEndIsDropped", fileBbs("ab\x1b[1;3"), DisplayDone, "ab"},
    // Fewer than 2400 characters are never polled: S waits unseen.
    {"ShortFileIsNeverPolled", with(fileBbs(filler(kPoll - 1)), [](PromptBbs& b) { b.keys = keysOf("S"); }),
     DisplayDone, filler(kPoll - 1)},
    {"SAtThe2400thCharacterStops", with(fileBbs(filler(3000)), [](PromptBbs& b) { b.keys = keysOf("s"); }),
     DisplayStopped, filler(kPoll)},
    // The poll comes at a code's parameter as at text: the 2400th character is
    // the 1 of ESC [ 1 m, which is taken into the code before S stops.
    {"SAtThe2400thCharacterInsideACodeStops",
     with(fileBbs(filler(kPoll - 3) + "\x1b[1m" + filler(600)), [](PromptBbs& b) { b.keys = keysOf("s"); }),
     DisplayStopped, filler(kPoll - 3)},
    {"CtrlBDisablesTheStopKey",
     with(fileBbs("\x02" + filler(3000)), [](PromptBbs& b) { b.keys = keysOf("S"); }), DisplayDone, filler(3000)},
    {"CtrlCEnablesItAgain",
     with(fileBbs("\x02\x03" + filler(3000)), [](PromptBbs& b) { b.keys = keysOf("S"); }), DisplayStopped,
     filler(kPoll - 2)},
    {"HotKeyEndsWithItsCode",
     with(fileBbs(filler(3000)), [](PromptBbs& b) { b.keys = keysOf("q"); b.hotKeys = "xq"; }), 'Q', filler(kPoll)},
    {"HotKeyComesBeforeS",
     with(fileBbs(filler(3000)), [](PromptBbs& b) { b.keys = keysOf("s"); b.hotKeys = "s"; }), 'S', filler(kPoll)},
    {"OtherKeysAreIgnored",
     with(fileBbs(filler(3000)), [](PromptBbs& b) { b.keys = keysOf("z"); b.hotKeys = "q"; }), DisplayDone,
     filler(3000)},
    {"PWaitsForPWhilePausing",
     with(fileBbs(filler(3000)), [](PromptBbs& b) { b.keys = keysOf("pP"); b.userFlags = USER_PAUSE; }),
     DisplayDone, filler(kPoll) + "<wait_key_in(\"P\") = 'P'>" + filler(3000).substr(kPoll)},
    {"PDoesNothingWithoutPausing", with(fileBbs(filler(3000)), [](PromptBbs& b) { b.keys = keysOf("P"); }),
     DisplayDone, filler(3000)},
    // Two polls: the second at the 4800th character.
    {"SecondPollAt4800", with(fileBbs(filler(5000)), [](PromptBbs& b) { b.keys = keysOf("S", 3000); }),
     DisplayStopped, filler(2 * kPoll)},
};

class DisplayTextFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(DisplayTextFile, OnBothBuilds) {
    const FileCase& c = GetParam();
    const BothRuns runs = runPromptProbe(c.bbs, c.step);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{c.result});
    if (!c.ops.empty() || c.result != DisplayDone) EXPECT_EQ(screenOps(runs.image.result.callLog), c.ops);
    const std::vector<std::string>& log = runs.image.result.callLog;
    // Opened as a binary file with a 4096-byte buffer, and closed.
    EXPECT_EQ(opens(log), count(log, "fclose("));
    if (count(log, "fopen(\"C:\\\\TXT\\\\F.ASC\", \"rb\") = FILE#") == 1)
        EXPECT_EQ(count(log, "setvbuf(FILE#1, NULL, 0, 4096)"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayTextFile, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Page pausing: every line end on the bottom row scrolls and counts, so with a
// screen length of 24 the more prompt comes after 23 line ends.
struct PageCase {
    const char* name;
    std::uint16_t flags;
    std::string file;
    std::string keys;
    int result;
    std::string ops;
    std::uint16_t screenLength = 24;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

const std::string kMore = "{0x0e}More? <wait_key_in(\"YN=\\r\") = ";
// The more prompt answered with key, as the ops show it.
std::string more(const std::string& key) { return kMore + "'" + key + "'>"; }

const PageCase kPageCases[] = {
    {"MorePromptAfter23Lines", USER_PAUSE, numberedLines(1, 30), "\r", DisplayDone,
     numberedLines(1, 23) + kMore + "'\\r'>" + numberedLines(24, 30)},
    {"ContinueCountsAnew", USER_PAUSE, numberedLines(1, 50), "yy", DisplayDone,
     numberedLines(1, 23) + kMore + "'y'>" + numberedLines(24, 46) + kMore + "'y'>" + numberedLines(47, 50)},
    {"StopEndsTheDisplay", USER_PAUSE, numberedLines(1, 30), "n", DisplayStopped, numberedLines(1, 23) + kMore + "'n'>"},
    {"NonStopShowsTheRestWithoutAsking", USER_PAUSE, numberedLines(1, 60), "=", DisplayDone,
     numberedLines(1, 23) + kMore + "'='>" + numberedLines(24, 60)},
    {"NoPausingWithoutTheFlag", 0, numberedLines(1, 60), "", DisplayDone, numberedLines(1, 60)},
    {"CtrlDTurnsPausingOn", 0, "\x04" + numberedLines(1, 30), "\r", DisplayDone,
     numberedLines(1, 23) + kMore + "'\\r'>" + numberedLines(24, 30)},
    {"CtrlETurnsPausingOff", USER_PAUSE, "\x05" + numberedLines(1, 60), "", DisplayDone, numberedLines(1, 60)},
    // Text alone, without line ends, counts its lines as it wraps: on the
    // bottom row each wrap scrolls too, so every 80 characters count two lines
    // and the 12th wrap (at the 960th character) takes the count from 23 to 25.
    {"WrapsCountLines", USER_PAUSE, std::string(1200, 'x'), "\r", DisplayDone,
     std::string(960, 'x') + kMore + "'\\r'>" + std::string(240, 'x')},
    // A page of 1 line, or of none, is full at its start: the more prompt
    // comes after every character, text or not.
    {"ScreenLengthOnePromptsAfterEveryCharacter", USER_PAUSE, "abc", "yyy", DisplayDone,
     "a" + more("y") + "b" + more("y") + "c" + more("y"), 1},
    {"ScreenLengthZeroPromptsAfterEveryCharacter", USER_PAUSE, "a\r\x07" "b", "yyyy", DisplayDone,
     "a" + more("y") + "\r" + more("y") + "<'\\x07'>" + more("y") + "b" + more("y"), 0},
    {"ScreenLengthOneStopsAtTheFirstCharacter", USER_PAUSE, "abc", "n", DisplayStopped, "a" + more("n"), 1},
    {"ScreenLengthOneWithoutPausingNeverAsks", 0, "abc", "", DisplayDone, "abc", 1},
    // Every line a code's writes advance counts, not only its last
    // character's: AVATAR's repeat of 100 wraps (and scrolls) at its 80th x,
    // which makes the 22 lines before it 24.
    {"RepeatCountsEveryLineItAdvanced", USER_PAUSE, numberedLines(1, 22) + "\x19x\x64" + numberedLines(23, 30), "\r",
     DisplayDone, numberedLines(1, 22) + std::string(100, 'x') + more("\\r") + numberedLines(23, 30)},
};

class DisplayPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(DisplayPages, OnBothBuilds) {
    const PageCase& c = GetParam();
    PromptBbs bbs = fileBbs(c.file);
    bbs.screenLength = c.screenLength;
    bbs.cursorRow = 25;
    bbs.userFlags = c.flags;
    bbs.keys = keysOf(c.keys);
    const BothRuns runs = runPromptProbe(bbs, kProbeTextFile);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{c.result});
    EXPECT_EQ(screenOps(runs.image.result.callLog), c.ops);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayPages, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Nothing after the ^Z is read: no wait for the ^A there, no poll for the key
// waiting, no read past it; the file is closed as at its end.
TEST(DisplayEndOfText, NothingAfterItIsRead) {
    PromptBbs bbs = fileBbs("ab\x1a" + filler(kPoll) + "\x01" + filler(kPoll));
    bbs.keys = keysOf("S");
    const BothRuns runs = runPromptProbe(bbs, kProbeTextFile);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{DisplayDone});
    const std::vector<std::string>& log = runs.image.result.callLog;
    EXPECT_EQ(count(log, "fgetc("), 3u);
    EXPECT_EQ(count(log, "feof("), 3u);
    EXPECT_EQ(count(log, "peek_key("), 0u);
    EXPECT_EQ(count(log, "fclose("), 1u);
    EXPECT_EQ(screenOps(log), "ab");
}

// A ^Z that is the 2400th character ends the text before the keyboard poll,
// as the end of the file does, where no poll is made: the key waits unread.
// Inside a code (here AVATAR's colour byte) it is no end, and the poll is made.
TEST(DisplayEndOfText, AtThePollNoKeyIsTaken) {
    struct Case {
        const char* name;
        std::string file;
        int result;
        std::size_t polls;
    };
    const Case cases[] = {
        {"end of text", filler(kPoll - 1) + "\x1a" + filler(10), DisplayDone, 0},
        {"inside a code", filler(kPoll - 3) + "\x16\x01\x1a" + filler(10), DisplayStopped, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptBbs bbs = fileBbs(c.file);
        bbs.keys = keysOf("S");
        const BothRuns runs = runPromptProbe(bbs, kProbeTextFile);
        ASSERT_TRUE(runsAgree(runs));
        ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
        EXPECT_EQ(reports(runs.image.result), std::vector<int>{c.result});
        EXPECT_EQ(count(runs.image.result.callLog, "peek_key("), c.polls);
    }
}

// A control code writes nothing through the stream and so counts no line: one
// code right after a line end on the bottom row (which counted its scroll) or
// right before one leaves the more prompt after the 23rd line. Counting the
// line end's scroll again for the code would bring it a line early.
TEST(DisplayPausing, ControlCodesCountNoLines) {
    struct CodeCase {
        const char* name;
        std::string code;
        std::string shown;   // what the code does on the screen
        std::string keys;    // for the code, before the more prompt's Enter
    };
    const CodeCase codes[] = {
        {"CtrlA", "\x01", "<wait_key_in(\"\\r\") = '\\r'>", "\r"},
        {"CtrlB", "\x02", "", ""},
        {"CtrlC", "\x03", "", ""},
        {"CtrlD", "\x04", "", ""},
        // Off and on again, so that a prompt is still due.
        {"CtrlE then CtrlD", "\x05\x04", "", ""},
        {"CtrlG", "\x07", "<'\\x07'>", ""},
        {"CtrlW", "\x17", "<delay(100)>", ""},
    };
    for (const CodeCase& c : codes) {
        for (const bool afterLineEnd : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (afterLineEnd ? " after line 5's line feed" : " before it"));
            const std::string lineFive = afterLineEnd ? "L5\r\n" + c.code : "L5\r" + c.code + "\n";
            PromptBbs bbs = fileBbs(numberedLines(1, 4) + lineFive + numberedLines(6, 30));
            bbs.screenLength = 24;
            bbs.cursorRow = 25;
            bbs.userFlags = USER_PAUSE;
            bbs.keys = keysOf(c.keys + "\r");
            const std::string shownFive = afterLineEnd ? "L5\r\n" + c.shown : "L5\r" + c.shown + "\n";
            const BothRuns runs = runPromptProbe(bbs, kProbeTextFile);
            ASSERT_TRUE(runsAgree(runs));
            ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
            EXPECT_EQ(screenOps(runs.image.result.callLog),
                      numberedLines(1, 4) + shownFive + numberedLines(6, 23) + kMore + "'\\r'>" + numberedLines(24, 30));
        }
    }
    // ^L sends the cursor home at line 22; the lines after it scroll again,
    // and count, from line 47 on, which brings the prompt: after line 22's line
    // feed the count is 23 and needs one scroll, before it 22 and needs two
    // (the line feed after the ^L no longer scrolls). Counting line 22's scroll
    // again for the ^L would bring the prompt at once.
    for (const bool afterLineEnd : {true, false}) {
        SCOPED_TRACE(afterLineEnd ? "CtrlL after line 22's line feed" : "CtrlL before it");
        const std::string lineTwentyTwo = afterLineEnd ? "L22\r\n\x0c" : "L22\r\x0c\n";
        PromptBbs bbs = fileBbs(numberedLines(1, 21) + lineTwentyTwo + numberedLines(23, 50));
        bbs.screenLength = 24;
        bbs.cursorRow = 25;
        bbs.userFlags = USER_PAUSE;
        bbs.keys = keysOf("\r");
        const std::string clear = "<gotoxy_user(1, 1)><printf_user(\"\\x0c\") = 1>";
        const std::string shown = afterLineEnd ? "L22\r\n" + clear : "L22\r" + clear + "\n";
        const int lastBeforeMore = 47;
        const BothRuns runs = runPromptProbe(bbs, kProbeTextFile);
        ASSERT_TRUE(runsAgree(runs));
        ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
        EXPECT_EQ(screenOps(runs.image.result.callLog), numberedLines(1, 21) + shown +
                                                            numberedLines(23, lastBeforeMore) + kMore + "'\\r'>" +
                                                            numberedLines(lastBeforeMore + 1, 50));
    }
}

// After non-stop page pausing is off, so P no longer pauses.
TEST(DisplayPausing, NonStopAlsoEndsThePauseKey) {
    PromptBbs bbs = fileBbs(numberedLines(1, 30) + filler(kPoll));
    bbs.screenLength = 24;
    bbs.cursorRow = 25;
    bbs.userFlags = USER_PAUSE;
    bbs.keys = {{'=', 0}, {'P', 2000}};
    const BothRuns runs = runPromptProbe(bbs, kProbeTextFile);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{DisplayDone});
    EXPECT_EQ(count(runs.image.result.callLog, "wait_key_in(\"P\")"), 0u);
    EXPECT_EQ(count(runs.image.result.callLog, "peek_key()"), 1u);
}

// Ctrl-D in one file does not carry over to the next: two files shown by one
// prompt, for a caller without page pausing.
TEST(DisplayPausing, StartsAfreshForEachFile) {
    PromptBbs bbs;
    bbs.prompts[1] = {"@aONE@@aTWO@", "", 0x07, 0x07};
    bbs.prompts[4] = {"More? ", "YN=", 0x0E, 0x0F};
    bbs.displayFiles["ONE.ASC"] = "\x04" + numberedLines(1, 30);
    bbs.displayFiles["TWO.ASC"] = numberedLines(31, 60);
    bbs.promptList = "1";
    bbs.screenLength = 24;
    bbs.cursorRow = 25;
    bbs.keys = keysOf("\r");
    const BothRuns runs = runPromptProbe(bbs, kProbeShowPrompts);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(screenOps(runs.image.result.callLog),
              "{0x07}" + numberedLines(1, 23) + kMore + "'\\r'>" + numberedLines(24, 60));
}

}  // namespace
}  // namespace prompttest
