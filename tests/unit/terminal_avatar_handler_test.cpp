// The AVATAR/0 handler on the job's chain: bytes in, driver operations out.
#include <gtest/gtest.h>

#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::screenState;

const CodeCase kAvatarCases[] = {
    {"clear screen sets cyan first", "\x0c" "A", "setAttribute 3, clearScreen, 'A'", "fg=3 bg=0"},
    {"repeat a character five times", "\x19" "A\x05", "'AAAAA'"},
    {"repeat count 0 writes nothing", std::string("\x19" "A\x00" "b", 4), "'b'"},
    {"repeat count is unsigned", std::string("\x19" "-\xff", 3), "'" + std::string(255, '-') + "'"},
    {"repeat a control character", "\x19\x16\x02", "putChar 22, putChar 22"},
    {"repeat a form feed as text", "\x19\x0c\x01", "putChar 12"},
    {"attribute with blink cleared", "\x16\x01\x9f", "setAttribute 31", "fg=15 bg=1"},
    {"attribute byte may be a carriage return", "\x16\x01\x0d", "setAttribute 13", "fg=13 bg=0"},
    {"blink on", "\x16\x02", "setBackground 8", "fg=7 bg=8"},
    {"cursor up", "\x16\x03", "cursorUp 1"},
    {"cursor down", "\x16\x04", "cursorDown 1"},
    {"cursor left", "\x16\x05", "cursorLeft 1"},
    {"cursor right", "\x16\x06", "cursorRight 1"},
    {"clear to end of line", "\x16\x07", "clearToEndOfLine"},
    {"goto row 10 column 20", "\x16\x08\x0a\x14", "gotoXY 20 10"},
    {"goto row byte 128 and more is negative", "\x16\x08\x90\x05", "gotoXY 5 -112"},
    {"goto column byte 128 and more is unsigned", "\x16\x08\x05\xc8", "gotoXY 200 5"},
    {"goto arguments may be control bytes", "\x16\x08\x1b\x0d", "gotoXY 13 27"},
    {"unknown ^V code is text", "\x16\x09" "x", "putChar 22, putChar 9, 'x'"},
    {"^V NUL is text", std::string("\x16\x00", 2), "putChar 22, putChar 0"},
    {"^V ^V: the second starts a new code", "\x16\x16\x03", "putChar 22, cursorUp 1"},
    {"^V ^Y: the ^Y starts a repeat", "\x16\x19" "z\x02", "putChar 22, 'zz'"},
    {"^V ESC: the ESC starts an ANSI code", "\x16\x1b[K", "putChar 22, clearToEndOfLine"},
    {"^V backslash: the backslash starts a colour code", "\x16\\hr", "putChar 22, setAttribute 12"},
    {"codes back to back", "\x16\x01\x1e\x19*\x03\x16\x08\x02\x02", "setAttribute 30, '***', gotoXY 2 2"},
};

class AvatarHandlerTest : public TerminalTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(AvatarHandlerTest, BytesInOperationsOut) { expectCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, AvatarHandlerTest, ::testing::ValuesIn(kAvatarCases), caseName);

using AvatarHandlerEdges = TerminalTest;

TEST_F(AvatarHandlerEdges, BlinkKeepsTheBackgroundColour) {
    screenState().background = 1;
    JobChain chain;
    chain.write("\x16\x02");
    EXPECT_EQ(chain.recorder.summary(), "setBackground 9");
    EXPECT_EQ(screenState().background, 9);
}

TEST_F(AvatarHandlerEdges, ClearScreenCompletesAtOnce) {
    JobChain chain;
    chain.write("\x1b[5;5H\x0c");
    EXPECT_EQ(chain.stream.inSequence(), 0);
    EXPECT_EQ(chain.stream.sequenceBuffer()->length(), 0);
    EXPECT_EQ(screenState().column, 1);
    EXPECT_EQ(screenState().row, 1);
    chain.write("\x16\x03");
    EXPECT_EQ(chain.recorder.summary(), "gotoXY 5 5, setAttribute 3, clearScreen, cursorUp 1");
}

// The row lands on the screen however the bytes point.
TEST_F(AvatarHandlerEdges, PositionsAreKeptOnTheScreen) {
    JobChain chain;
    chain.write("\x16\x08\x90\xc8");
    EXPECT_EQ(screenState().column, 80);
    EXPECT_EQ(screenState().row, 1);
    chain.write(std::string("\x16\x08\x1b\x00", 4));
    EXPECT_EQ(screenState().column, 1);
    EXPECT_EQ(screenState().row, 25);
}

TEST_F(AvatarHandlerEdges, ClaimsWhateverTheEnabledFlag) {
    JobChain chain;
    chain.stream.setHandlerEnabled(chain.avatar, 0);
    chain.write("\x16\x04\x0c");
    EXPECT_EQ(chain.recorder.summary(), "cursorDown 1, setAttribute 3, clearScreen");
}

}  // namespace
}  // namespace terminal_test
