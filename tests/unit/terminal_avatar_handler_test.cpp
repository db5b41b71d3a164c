// The AVATAR/0 handler on the job's chain: bytes in, driver operations out.
#include <gtest/gtest.h>

#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::screenState;


class AvatarHandlerTest : public TerminalTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(AvatarHandlerTest, BytesInOperationsOut) { expectCase(GetParam()); }

// caseName turns each character that is not a letter or digit into an underscore, and GoogleTest
// needs the results to differ within the table.
INSTANTIATE_TEST_SUITE_P(Table, AvatarHandlerTest, ::testing::ValuesIn(kAvatarCases), caseName);

using AvatarHandlerEdges = TerminalTest;

TEST_F(AvatarHandlerEdges, BlinkKeepsTheBackgroundColour) {
    screenState().background = 1;
    JobChain chain;
    chain.write("\x16\x02");
    // Blink adds 8 to the background: 1 + 8 = 9.
    EXPECT_EQ(chain.recorder.summary(), "setBackground 9");
    EXPECT_EQ(screenState().background, 9);
}

TEST_F(AvatarHandlerEdges, ClearScreenCompletesAtOnce) {
    JobChain chain;
    // The ANSI move leaves home first, so that column 1 and row 1 below can only come from the
    // form feed.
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
    // Row byte 0x90 reads as -112 and is held at 1; column byte 0xc8 reads as 200 and is held at
    // 80.
    chain.write("\x16\x08\x90\xc8");
    EXPECT_EQ(screenState().column, 80);
    EXPECT_EQ(screenState().row, 1);
    // The length is given because the column byte is a NUL, which would end a plain literal.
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
