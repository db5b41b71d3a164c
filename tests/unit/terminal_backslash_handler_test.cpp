// The backslash colour-code handler on the job's chain: bytes in, driver
// operations out.
#include <gtest/gtest.h>

#include "terminal/BackslashCodeHandler.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {


class BackslashHandlerTest : public TerminalTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(BackslashHandlerTest, BytesInOperationsOut) { expectCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, BackslashHandlerTest, ::testing::ValuesIn(kBackslashCases), caseName);

using BackslashHandlerEdges = TerminalTest;

TEST_F(BackslashHandlerEdges, HexPairValues) {
    struct Case {
        char high, low;
        std::int16_t value;
    };
    // Both letter cases count, and values from 0x80 up stay positive: 'b','c' gives 188.
    const Case cases[] = {
        {'0', '0', 0x00}, {'1', 'F', 0x1F}, {'b', 'c', 0xBC}, {'F', 'f', 0xFF}, {'9', 'a', 0x9A}, {'A', '0', 0xA0},
    };
    for (const Case& c : cases) EXPECT_EQ(terminal::hexPairValue(c.high, c.low), c.value) << c.high << c.low;
}

TEST_F(BackslashHandlerEdges, TrailingBackslashDroppedByFlushWithoutPending) {
    JobChain chain;
    chain.write("ab\\");
    EXPECT_EQ(chain.stream.inSequence(), 1);
    // flush(0) drops the held backslash. Were it kept, the next one would double it and 'hr' would
    // come out as text.
    chain.stream.flush(0);
    chain.write("\\hr");
    EXPECT_EQ(chain.recorder.summary(), "'ab', setAttribute 12");
}

TEST_F(BackslashHandlerEdges, TrailingCodeWrittenWhenTheHandlersGo) {
    // Declared outside the block so that it outlives the chain, whose destruction writes to it.
    RecordingDriver recorder;
    {
        JobChain chain;
        chain.write("ab\\h");
        // By now 'ab' has gone to the chain's own recorder, so this one sees just the two held
        // bytes, 5c and 68.
        chain.stream.setDriver(&recorder);
    }
    EXPECT_EQ(recorder.summary(), "writeChars 2 5c68");
}

TEST_F(BackslashHandlerEdges, ClaimsWhateverTheEnabledFlag) {
    JobChain chain;
    chain.stream.setHandlerEnabled(chain.backslash, 0);
    // Hex pair 1e is 30.
    chain.write("\\1e");
    EXPECT_EQ(chain.recorder.summary(), "setAttribute 30");
}

}  // namespace
}  // namespace terminal_test
