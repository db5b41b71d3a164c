// The ANSI handler on the job's chain: bytes in, driver operations out.
#include <gtest/gtest.h>

#include "terminal/AnsiParameters.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::screenState;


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
