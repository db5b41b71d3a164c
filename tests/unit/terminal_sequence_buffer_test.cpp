// The sequence buffer: a fixed capacity that sends what it holds to its sink
// when a byte more comes, a flush that writes even nothing (which resets the
// tracked line count), and no sink or no storage without a fault.
#include <gtest/gtest.h>

#include "terminal/SequenceBuffer.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::SequenceBuffer;

using SequenceBufferTest = TerminalTest;

TEST_F(SequenceBufferTest, OverflowSendsWhatIsHeldFirst) {
    RecordingDriver sink;
    SequenceBuffer buffer(4);
    buffer.setSink(&sink);
    for (char c : std::string("abcdef")) buffer.appendByte(c);
    EXPECT_EQ(sink.summary(), "writeChars 4 61626364");
    ASSERT_EQ(buffer.length(), 2);
    EXPECT_EQ(std::string(buffer.data(), buffer.length()), "ef");
    buffer.flushToSink();
    EXPECT_EQ(buffer.length(), 0);
    EXPECT_EQ(sink.summary(), "writeChars 4 61626364, writeChars 2 6566");
}

// An empty flush still writes its nothing to a sink of its own kind, and
// counts no line; to a sink that writes as the base does it makes no call.
TEST_F(SequenceBufferTest, EmptyFlushCountsNoLine) {
    for (const bool writesAsBase : {false, true}) {
        RecordingDriver sink;
        SequenceBuffer buffer(terminal::kSequenceCapacity);
        buffer.setSink(&sink, writesAsBase);
        terminal::screenState().lineCount = 3;
        buffer.flushToSink();
        EXPECT_EQ(sink.summary(true), writesAsBase ? "" : "writeChars 0");
        EXPECT_EQ(terminal::screenState().lineCount, 3);
    }
}

TEST_F(SequenceBufferTest, WithoutASinkTheBytesAreDropped) {
    SequenceBuffer buffer(2);
    for (char c : std::string("xyz")) buffer.appendByte(c);
    EXPECT_EQ(buffer.length(), 1);
    buffer.flushToSink();
    EXPECT_EQ(buffer.length(), 0);
    EXPECT_TRUE(host().transcript().empty());
}

// Refused its storage, the buffer holds nothing and passes each byte on.
class SequenceBufferWithoutStorage : public TerminalTest {
protected:
    tarn::BbsSetup setup() override {
        tarn::BbsSetup s;
        s.host.failMallocAt = 1;
        return s;
    }
};

TEST_F(SequenceBufferWithoutStorage, PassesEachByteToTheSink) {
    RecordingDriver sink;
    SequenceBuffer buffer(terminal::kSequenceCapacity);
    EXPECT_FALSE(buffer.hasStorage());
    EXPECT_EQ(buffer.capacity(), 0);
    buffer.setSink(&sink);
    buffer.appendByte('q');
    buffer.appendByte('r');
    buffer.flushToSink();
    EXPECT_EQ(buffer.length(), 0);
    EXPECT_EQ(sink.summary(true), "writeChars 1 71, writeChars 1 72, writeChars 0");
}

}  // namespace
}  // namespace terminal_test
