// The backslash colour-code handler on the job's chain: bytes in, driver
// operations out.
#include <gtest/gtest.h>

#include "terminal/BackslashCodeHandler.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

const CodeCase kBackslashCases[] = {
    {"doubled backslash writes one", "\\\\", "'\\'", "fg=7 bg=0"},
    {"three backslashes: one written, one held", "\\\\\\hr", "'\\', setAttribute 12"},
    {"high red", "\\hr", "setAttribute 12", "fg=12 bg=0"},
    {"low white", "\\Lw", "setAttribute 7"},
    {"high blue", "\\HB", "setAttribute 9"},
    {"low green", "\\lg", "setAttribute 2"},
    {"high cyan", "\\hc", "setAttribute 11"},
    {"low purple", "\\lp", "setAttribute 5"},
    {"high yellow", "\\HY", "setAttribute 14"},
    {"hex white on blue", "\\1F", "setAttribute 31", "fg=15 bg=1"},
    {"hex lower case with blink bit", "\\bc", "setAttribute 188", "fg=12 bg=11"},
    {"hex digits only", "\\07", "setAttribute 7"},
    {"H with no colour letter is text", "\\HX", "'\\HX'"},
    {"no black letter", "\\LK", "'\\LK'"},
    {"letter and digit is text", "\\G7", "'\\G7'"},
    {"two letters that are no code", "\\no", "'\\no'"},
    {"path with a hex directory name", "C:\\DA\\FILE", "'C:', setAttribute 218, '\\FILE'"},
    {"rejected bytes go back to the chain", "\\H\x0c", "'\\H', setAttribute 3, clearScreen"},
    {"ESC after a backslash starts an ANSI code", "\\\x1b[2J", "'\\', clearScreen"},
    {"^V after a backslash starts an AVATAR code", "\\\x16\x03", "'\\', cursorUp 1"},
    {"backslash after a backslash-letter starts anew", "\\h\\hr", "'\\h', setAttribute 12"},
    {"bytes above 127 are text", "\\\xe9\xe9", "'\\', putChar 233, putChar 233"},
};

class BackslashHandlerTest : public TerminalTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(BackslashHandlerTest, BytesInOperationsOut) { expectCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, BackslashHandlerTest, ::testing::ValuesIn(kBackslashCases), caseName);

using BackslashHandlerEdges = TerminalTest;

TEST_F(BackslashHandlerEdges, HexPairValues) {
    struct Case {
        char high, low;
        std::int16_t value;
    };
    const Case cases[] = {
        {'0', '0', 0x00}, {'1', 'F', 0x1F}, {'b', 'c', 0xBC}, {'F', 'f', 0xFF}, {'9', 'a', 0x9A}, {'A', '0', 0xA0},
    };
    for (const Case& c : cases) EXPECT_EQ(terminal::hexPairValue(c.high, c.low), c.value) << c.high << c.low;
}

TEST_F(BackslashHandlerEdges, TrailingBackslashDroppedByFlushWithoutPending) {
    JobChain chain;
    chain.write("ab\\");
    EXPECT_EQ(chain.stream.inSequence(), 1);
    chain.stream.flush(0);
    chain.write("\\hr");
    EXPECT_EQ(chain.recorder.summary(), "'ab', setAttribute 12");
}

TEST_F(BackslashHandlerEdges, TrailingCodeWrittenWhenTheHandlersGo) {
    RecordingDriver recorder;
    {
        JobChain chain;
        chain.write("ab\\h");
        chain.stream.setDriver(&recorder);
    }
    EXPECT_EQ(recorder.summary(), "writeChars 2 5c68");
}

TEST_F(BackslashHandlerEdges, ClaimsWhateverTheEnabledFlag) {
    JobChain chain;
    chain.stream.setHandlerEnabled(chain.backslash, 0);
    chain.write("\\1e");
    EXPECT_EQ(chain.recorder.summary(), "setAttribute 30");
}

}  // namespace
}  // namespace terminal_test
