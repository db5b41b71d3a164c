// The ANSI handler on the job's chain: bytes in, driver operations out.
#include <gtest/gtest.h>

#include "terminal/AnsiParameters.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::screenState;

const CodeCase kAnsiCases[] = {
    {"erase display with 2", "\x1b[2J", "clearScreen"},
    {"erase display without parameter", "\x1b[J", "clearScreen"},
    {"erase display with 0", "\x1b[0J", "clearScreen"},
    {"erase line whatever the parameter", "\x1b[2K", "clearToEndOfLine"},
    {"position with empty first parameter", "\x1b[;5H", "gotoXY 5 1"},
    {"position with three parameters takes column 1", "\x1b[5;10;15H", "gotoXY 1 5"},
    {"position without parameters", "\x1b[H", "gotoXY 1 1"},
    {"position by f, row then column", "\x1b[10;20f", "gotoXY 20 10"},
    {"position 0 means 1", "\x1b[0;0H", "gotoXY 1 1"},
    {"empty middle parameter is skipped", "\x1b[1;;3H", "gotoXY 3 1"},
    {"cursor up by count", "\x1b[3A", "cursorUp 3"},
    {"cursor up with two parameters moves one", "\x1b[3;4A", "cursorUp 1"},
    {"cursor down count 0 means 1", "\x1b[0B", "cursorDown 1"},
    {"cursor right", "\x1b[12C", "cursorRight 12"},
    {"cursor left without count", "\x1b[D", "cursorLeft 1"},
    {"reset, bright, brown", "\x1b[0;1;33m", "setAttribute 7, setForeground 15, setForeground 14", "fg=14 bg=0"},
    {"colours without parameters change nothing", "\x1b[m", "", "fg=7 bg=0"},
    {"bright then red keeps bright", "\x1b[1;31m", "setForeground 15, setForeground 12", "fg=12 bg=0"},
    {"bright off", "\x1b[1;2m", "setForeground 15, setForeground 7", "fg=7 bg=0"},
    {"underline shows blue", "\x1b[4m", "setForeground 1", "fg=1 bg=0"},
    {"blink then blue background keeps blink", "\x1b[5;44m", "setBackground 8, setBackground 9", "fg=7 bg=9"},
    {"backgrounds map to PC colours", "\x1b[41;46m", "setBackground 4, setBackground 3", "fg=7 bg=3"},
    {"concealed takes the background", "\x1b[44;8m", "setBackground 1, setForeground 1", "fg=1 bg=1"},
    {"unknown colour parameters do nothing", "\x1b[3;9;38;48m", "", "fg=7 bg=0"},
    {"private mark is consumed with the code", "\x1b[?7h", ""},
    {"equals mark is consumed with the code", "\x1b[=3h", ""},
    {"marks do not change the parameters", "\x1b[?1;?33m", "setForeground 15, setForeground 14", "fg=14 bg=0"},
    {"unknown final is consumed", "\x1b[5Zx", "'x'"},
    {"final characters are case sensitive", "\x1b[2j", ""},
    {"ESC without [ comes out as text", "\x1bx", "putChar 27, 'x'"},
    {"ESC ESC: the second starts a new code", "\x1b\x1b[2J", "putChar 27, clearScreen"},
    {"second ESC ends the code, the rest is text", "\x1b[1\x1b[2J", "'[2J'"},
    {"carriage return ends the code", "\x1b[5\rX", "'X'"},
    {"line feed ends the code", "\x1b[5\nX", "'X'"},
    {"device status report", "\x1b[6n", "writeChars 6 1b5b363b3152"},
    {"device status report with two parameters", "\x1b[3;7n", "writeChars 6 1b5b333b3752"},
    {"save and restore", "\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u", "gotoXY 4 3, gotoXY 9 9, gotoXY 4 3"},
    {"text around a code", "ab\x1b[Kcd", "'ab', clearToEndOfLine, 'cd'"},
    // Twenty resets, then a red that is the 21st parameter and so has no effect.
    {"21st parameter has no effect", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31m",
     "setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, "
     "setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, "
     "setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, "
     "setAttribute 7, setAttribute 7", "fg=7 bg=0"},
};

class AnsiHandlerTest : public TerminalTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(AnsiHandlerTest, BytesInOperationsOut) { expectCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, AnsiHandlerTest, ::testing::ValuesIn(kAnsiCases), caseName);

using AnsiHandlerEdges = TerminalTest;

TEST_F(AnsiHandlerEdges, ReverseSwapsForegroundAndBackground) {
    screenState().foreground = 14;
    screenState().background = 1;
    JobChain chain;
    chain.write("\x1b[7m");
    EXPECT_EQ(chain.recorder.summary(), "setForeground 1, setBackground 14");
    EXPECT_EQ(screenState().foreground, 1);
    EXPECT_EQ(screenState().background, 14);
}

TEST_F(AnsiHandlerEdges, SavedPositionOutlivesTheStream) {
    {
        JobChain chain;
        chain.write("\x1b[7;12H\x1b[s");
    }
    JobChain chain;
    chain.write("\x1b[H\x1b[u");
    EXPECT_EQ(chain.recorder.summary(), "gotoXY 1 1, gotoXY 12 7");
}

TEST_F(AnsiHandlerEdges, DisabledHandlerLetsEscThrough) {
    JobChain chain;
    chain.stream.setHandlerEnabled(chain.ansi, 0);
    chain.write("\x1b[2J");
    chain.stream.setHandlerEnabled(chain.ansi, 1);
    chain.write("\x1b[K");
    EXPECT_EQ(chain.recorder.summary(), "putChar 27, '[2J', clearToEndOfLine");
}

// ESC [ and 126 digits fill the buffer; the next digit sends them out as text and
// stands first in the emptied buffer, so the digit after it is a rejection.
TEST_F(AnsiHandlerEdges, OverlongSequenceComesOutAsText) {
    const std::string held = "\x1b[" + std::string(126, '1');
    JobChain chain;
    chain.write(held + "1111m");
    EXPECT_EQ(chain.recorder.summary(), "writeChars 128 " + hexOf(held.data(), 128) + ", '1111m'");
}

// After the overflow the first byte stands for ESC: "[" keeps the sequence going.
TEST_F(AnsiHandlerEdges, OverflowFollowedByBracketGoesOnWithoutParameters) {
    const std::string held = "\x1b[" + std::string(126, '2');
    JobChain chain;
    chain.write(held + "2[5;5H");
    EXPECT_EQ(chain.recorder.summary(), "writeChars 128 " + hexOf(held.data(), 128) + ", gotoXY 5 5");
}

// The final character's NUL overflows a full buffer: what is held goes out as text
// and the code has no parameters.
TEST_F(AnsiHandlerEdges, FinalCharacterOnFullBufferHasNoParameters) {
    const std::string held = "\x1b[" + std::string(122, '3') + ";4;5";
    ASSERT_EQ(held.size(), 128u);
    JobChain chain;
    chain.write(held + "H");
    EXPECT_EQ(chain.recorder.summary(), "writeChars 128 " + hexOf(held.data(), 128) + ", gotoXY 1 1");
}

// The marks are never collected, so a sequence cut short comes out without them.
TEST_F(AnsiHandlerEdges, UnfinishedSequenceWrittenWithoutItsMarks) {
    JobChain chain;
    chain.write("\x1b[?7");
    chain.stream.flush(1);
    chain.write("x");
    EXPECT_EQ(chain.recorder.summary(), "writeChars 3 1b5b37, 'x'");
}

TEST_F(AnsiHandlerEdges, ParametersSplitAtSemicolons) {
    struct Case {
        const char* text;
        std::vector<std::int16_t> parameters;
    };
    const Case cases[] = {
        {"", {}},
        {"5", {5}},
        {";5", {0, 5}},
        {"1;;3", {1, 3}},
        {";;", {0}},
        {"10;20;30", {10, 20, 30}},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {";1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::int16_t parameters[terminal::kMaxAnsiParameters + 1];
        parameters[terminal::kMaxAnsiParameters] = 12345;   // must stay untouched
        const std::int16_t n = terminal::parseAnsiParameters(parameters, text.data());
        EXPECT_EQ(std::vector<std::int16_t>(parameters, parameters + n), c.parameters) << c.text;
        EXPECT_EQ(parameters[terminal::kMaxAnsiParameters], 12345) << c.text;
    }
}

}  // namespace
}  // namespace terminal_test
