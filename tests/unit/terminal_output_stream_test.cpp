// The output stream's chain: claiming, replaying, flushing, the 20 slots, and a
// stream without the memory it asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "runtime/Heap.h"
#include "terminal/CodeHandler.h"
#include "terminal/SequenceBuffer.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::OutputStream;
using terminal::screenState;

// A handler for the chain's own tests: claims one character and, byte by byte,
// keeps going, completes (marking setAttribute with its number) or rejects, as its
// rule says. Every byte it is fed is collected, as the real handlers do.
class RuleHandler : public terminal::CodeHandler {
public:
    enum Answer { kGoOn, kComplete, kReject };
    using Rule = std::function<Answer(char c, std::uint16_t held)>;

    // declared: the start bytes the handler tells the stream of (null: any byte).
    RuleHandler(char first, std::int16_t mark, Rule rule, bool completeAtOnce = false,
                const std::uint8_t* declared = nullptr, std::uint8_t declaredCount = 0)
        : CodeHandler(declared, declaredCount),
          first_(first),
          mark_(mark),
          rule_(std::move(rule)),
          completeAtOnce_(completeAtOnce) {}

    std::int16_t start(char c) override {
        if (c != first_) return 0;
        begin(c);
        if (completeAtOnce_) finish();
        return 1;
    }
    void feed(char c) override {
        const Answer a = rule_(c, buffer()->length());
        if (a == kComplete) return finish();
        buffer()->appendByte(c);
        if (a == kReject) markRejected();
    }

private:
    void finish() {
        driver()->setAttribute(mark_);
        markComplete();
    }
    char first_;
    std::int16_t mark_;
    Rule rule_;
    bool completeAtOnce_;
};

RuleHandler::Rule completesOn(char last) {
    return [last](char c, std::uint16_t) { return c == last ? RuleHandler::kComplete : RuleHandler::kGoOn; };
}
RuleHandler::Rule rejectsUnless(char wanted) {
    return [wanted](char c, std::uint16_t) { return c == wanted ? RuleHandler::kComplete : RuleHandler::kReject; };
}

struct Stream {
    Stream() { stream.setDriver(&recorder); }
    void write(const std::string& bytes) {
        for (char c : bytes) stream.writeChar(c);
    }
    RecordingDriver recorder;
    OutputStream stream;
};

using OutputStreamTest = TerminalTest;

TEST_F(OutputStreamTest, WithoutHandlersEveryCharacterGoesToPutChar) {
    Stream s;
    s.write(std::string("a\x1b[2J\\hr\x0c", 9));
    EXPECT_EQ(s.recorder.summary(), "'a', putChar 27, '[2J\\hr', putChar 12");
}

TEST_F(OutputStreamTest, LastRegisteredIsOfferedFirst) {
    Stream s;
    RuleHandler lower('a', 1, completesOn('.'));
    RuleHandler upper('a', 2, completesOn('.'));
    s.stream.registerHandler(lower);
    s.stream.registerHandler(upper);
    s.write("a.");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 2");
}

TEST_F(OutputStreamTest, ABytesNoHandlerDeclaresGoesStraightToTheDriver) {
    // The handler's start() would take 'b', but it declares only 'a': the stream
    // never asks it about 'b'. Once a handler that may claim anything is in the
    // chain, every byte is offered to every handler again.
    Stream s;
    constexpr std::uint8_t kOnlyA[] = {'a'};
    RuleHandler declared('b', 1, completesOn('.'), true, kOnlyA, sizeof kOnlyA);
    s.stream.registerHandler(declared);
    s.write("b.");
    EXPECT_EQ(s.recorder.summary(), "'b.'");
    s.recorder.ops.clear();
    RuleHandler any('z', 2, completesOn('.'));
    s.stream.registerHandler(any);
    s.write("b.");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 1, '.'");
}

TEST_F(OutputStreamTest, WriteStringOfEmptyOrNullWritesNothing) {
    JobChain chain;
    chain.stream.writeString("");
    chain.stream.writeString(nullptr);
    EXPECT_TRUE(chain.recorder.ops.empty());
    chain.stream.writeString("a\\hrb");
    EXPECT_EQ(chain.recorder.summary(), "'a', setAttribute 12, 'b'");
}

TEST_F(OutputStreamTest, FlushWithoutPendingDropsTheCodeAndStartsAfresh) {
    JobChain chain;
    chain.write("\x1b[1");
    chain.stream.flush(0);
    EXPECT_EQ(chain.stream.inSequence(), 0);
    // The next ESC is offered to the whole chain again, and "1" is not held over.
    chain.write("\x1b[2J");
    EXPECT_EQ(chain.recorder.summary(), "clearScreen");
}

TEST_F(OutputStreamTest, FlushWithPendingWritesTheCodeAsText) {
    JobChain chain;
    chain.write("\x16\x08\x05");
    chain.stream.flush(1);
    chain.stream.flush(1);   // nothing left to write
    chain.write("x");
    EXPECT_EQ(chain.recorder.summary(), "writeChars 3 160805, 'x'");
}

TEST_F(OutputStreamTest, TwentyFirstHandlerIsIgnored) {
    Stream s;
    std::vector<std::unique_ptr<RuleHandler>> handlers;
    std::string input;
    for (int i = 0; i < 21; ++i) {
        const char first = static_cast<char>('A' + i);
        handlers.push_back(std::make_unique<RuleHandler>(first, i, completesOn('.')));
        s.stream.registerHandler(*handlers.back());
        input += first;
        input += '.';
    }
    EXPECT_EQ(s.stream.handlerCount(), 20);
    s.write(input);
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += "setAttribute " + std::to_string(i) + ", ";
    EXPECT_EQ(s.recorder.summary(), expected + "'U.'");
}

// offer asks no handler registered after the last one that declares the byte
// (those cannot claim it), from that one down as before; a removal leaves the
// handlers after it asked for bytes they no longer may be last for, never one
// too few.
TEST_F(OutputStreamTest, OfferAsksNoHandlerAboveTheLastThatMayClaimTheByte) {
    struct Counted : RuleHandler {
        using RuleHandler::RuleHandler;
        std::int16_t start(char c) override {
            asked += c;
            return RuleHandler::start(c);
        }
        std::string asked;
    };
    static const std::uint8_t kAB[] = {'a', 'b'}, kB[] = {'b'}, kC[] = {'c'};
    Stream s;
    Counted low('a', 1, completesOn('.'), true, kAB, 2);
    Counted mid('b', 2, completesOn('.'), true, kB, 1);
    Counted top('c', 3, completesOn('.'), true, kC, 1);
    s.stream.registerHandler(low);
    s.stream.registerHandler(mid);
    s.stream.registerHandler(top);
    s.write("abcx");
    EXPECT_EQ(low.asked, "a");
    EXPECT_EQ(mid.asked, "b");
    EXPECT_EQ(top.asked, "c");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 1, setAttribute 2, setAttribute 3, 'x'");
    s.stream.removeHandler(mid);
    s.write("ba");
    EXPECT_EQ(top.asked, "cb");
    EXPECT_EQ(low.asked, "aba");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 1, setAttribute 2, setAttribute 3, 'xb', setAttribute 1");
    // A handler that may claim any byte is asked for every one.
    Counted any('z', 4, completesOn('.'), true);
    s.stream.registerHandler(any);
    s.write("az");
    EXPECT_EQ(any.asked, "az");
    EXPECT_EQ(low.asked, "abaa");
}

// The line count is the drivers' alone: a claimed byte writes nothing and
// counts nothing, and sets back nothing counted before.
TEST_F(OutputStreamTest, ClaimCountsNoLine) {
    JobChain chain;
    screenState().column = 80;
    screenState().row = 25;
    screenState().lineCount = 0;
    chain.write("x");
    EXPECT_EQ(screenState().lineCount, 2);
    chain.write("\x1b");
    EXPECT_EQ(screenState().lineCount, 2);
    EXPECT_EQ(chain.recorder.summary(true), "'x', writeChars 0");
}

// Replay: the rejected code's first byte goes only to the handlers below the one
// that rejected it; the bytes after it to the whole chain.
TEST_F(OutputStreamTest, ReplayOffersTheFirstByteBelowTheRejectingHandler) {
    Stream s;
    RuleHandler lower('a', 1, completesOn('.'));
    RuleHandler upper('a', 2, rejectsUnless('!'));
    RuleHandler other('x', 3, completesOn('.'));
    s.stream.registerHandler(lower);
    s.stream.registerHandler(other);
    s.stream.registerHandler(upper);
    // upper rejects "ax"; lower takes the "a" and is fed "x" and "." in turn.
    s.write("ax.");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 1");
    EXPECT_EQ(s.stream.inSequence(), 0);
}

TEST_F(OutputStreamTest, ReplayRejectedAgainGoesLowerStill) {
    Stream s;
    RuleHandler bottom('a', 1, rejectsUnless('?'));
    RuleHandler middle('a', 2, rejectsUnless('!'));
    RuleHandler top('a', 3, rejectsUnless('#'));
    s.stream.registerHandler(bottom);
    s.stream.registerHandler(middle);
    s.stream.registerHandler(top);
    s.write("ab");
    EXPECT_EQ(s.recorder.summary(), "'ab'");
    s.write("a!a?a#");
    EXPECT_EQ(s.recorder.summary(), "'ab', setAttribute 2, setAttribute 1, setAttribute 3");
}

// A replayed code that a lower handler finishes on its last byte: the next
// character is new and is offered to the whole chain again.
TEST_F(OutputStreamTest, SearchWidensAgainAfterAReplayEnds) {
    Stream s;
    RuleHandler lower('a', 1, [](char, std::uint16_t) { return RuleHandler::kComplete; });
    RuleHandler upper('a', 2, rejectsUnless('c'));
    s.stream.registerHandler(lower);
    s.stream.registerHandler(upper);
    s.write("ab");   // upper rejects, lower takes "ab"
    s.write("ac");   // upper's own code
    EXPECT_EQ(s.recorder.summary(), "setAttribute 1, setAttribute 2");
}

// The same while the lower handler is still in its code when the replay ends.
TEST_F(OutputStreamTest, SearchWidensAgainAfterAReplayLeavesACodeOpen) {
    Stream s;
    RuleHandler lower('a', 1, completesOn('.'));
    RuleHandler upper('a', 2, rejectsUnless('c'));
    s.stream.registerHandler(lower);
    s.stream.registerHandler(upper);
    s.write("ab");
    EXPECT_EQ(s.stream.inSequence(), 1);
    s.write(".ac");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 1, setAttribute 2");
}

TEST_F(OutputStreamTest, OneCharacterCodeLeavesTheStreamIdle) {
    Stream s;
    RuleHandler once('*', 5, completesOn('.'), true);
    s.stream.registerHandler(once);
    s.write("*");
    EXPECT_EQ(s.stream.inSequence(), 0);
    EXPECT_EQ(s.stream.sequenceBuffer()->length(), 0);
    s.write("*b");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 5, setAttribute 5, 'b'");
}

TEST_F(OutputStreamTest, SetHandlerEnabledIgnoresAnUnregisteredHandler) {
    JobChain chain;
    terminal::AnsiHandler stranger;
    chain.stream.setHandlerEnabled(stranger, 1);
    EXPECT_EQ(stranger.isEnabled(), 0);
    chain.stream.setHandlerEnabled(chain.ansi, 0);
    EXPECT_EQ(chain.ansi.isEnabled(), 0);
}

TEST_F(OutputStreamTest, RemoveHandlerClosesTheGap) {
    JobChain chain;
    terminal::AnsiHandler stranger;
    chain.stream.removeHandler(stranger);
    EXPECT_EQ(chain.stream.handlerCount(), 3);
    chain.stream.removeHandler(chain.ansi);
    EXPECT_EQ(chain.stream.handlerCount(), 2);
    chain.write("\x1b[2J\\hr\x16\x03");
    EXPECT_EQ(chain.recorder.summary(), "putChar 27, '[2J', setAttribute 12, cursorUp 1");
}

// A handler registered twice and removed once still works from its other slot:
// its next code needs the stream's buffer and driver.
TEST_F(OutputStreamTest, RemovingOneOfTwoSlotsOfAHandlerLeavesItWorking) {
    Stream s;
    terminal::AvatarHandler avatar;
    s.stream.registerHandler(avatar);
    s.stream.registerHandler(avatar);
    s.stream.removeHandler(avatar);
    EXPECT_EQ(s.stream.handlerCount(), 1);
    s.write("\x16\x01\x1f");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 31");
    s.stream.removeHandler(avatar);
    EXPECT_EQ(s.stream.handlerCount(), 0);
    s.write("\x16");
    EXPECT_EQ(s.recorder.summary(), "setAttribute 31, putChar 22");
}

// Taking out the handler whose code is open writes the code's bytes as text;
// taking out one below it keeps the code going.
TEST_F(OutputStreamTest, RemoveHandlerInTheMiddleOfACode) {
    JobChain chain;
    chain.write("\x1b[1");
    chain.stream.removeHandler(chain.avatar);
    chain.write("A");
    chain.write("\x1b[3");
    chain.stream.removeHandler(chain.ansi);
    chain.write("x");
    EXPECT_EQ(chain.recorder.summary(), "cursorUp 1, writeChars 3 1b5b33, 'x'");
}

// The new driver must outlive the chain: the handlers flush the bytes still held
// (the rest of the overlong code) into it when they are destroyed.
TEST_F(OutputStreamTest, SetDriverReachesBufferAndHandlers) {
    RecordingDriver other;
    JobChain chain;
    chain.write("\x1b[2");
    chain.stream.setDriver(&other);
    EXPECT_EQ(chain.stream.driver(), &other);
    chain.write("J\\hr");
    chain.write("\x1b[" + std::string(200, ';'));   // overflows through the buffer's sink
    EXPECT_EQ(chain.recorder.summary(), "");
    EXPECT_NE(other.summary().find("clearScreen, setAttribute 12, writeChars 128 "), std::string::npos);
}

TEST_F(OutputStreamTest, NullDriverMeansTheStreamsOwn) {
    OutputStream stream;
    terminal::TerminalDriver* own = stream.driver();
    ASSERT_NE(own, nullptr);
    RecordingDriver other;
    stream.setDriver(&other);
    stream.setDriver(nullptr);
    EXPECT_EQ(stream.driver(), own);
}

// The stream's driver sends to the host; its cursor starts where the BIOS says.
TEST_F(OutputStreamTest, OwnDriverPerformsThroughTheHost) {
    screenState().foreground = 9;
    OutputStream stream;
    terminal::AnsiHandler ansi;
    stream.registerHandler(ansi);
    host().clearLog();
    stream.writeString("\x1b[3;4H\x1b[2J\x1b[K");
    std::vector<std::string> screenCalls;
    for (const std::string& line : host().logWithoutHeap()) {
        if (line.rfind("isdigit", 0) != 0 && line.rfind("strtok", 0) != 0 && line.rfind("atoi", 0) != 0)
            screenCalls.push_back(line);
    }
    const std::vector<std::string> expected = {"gotoxy_user(4, 3)", "gotoxy_user(1, 1)", "printf_user(\"\\x0c\") = 1",
                                               "clreol_user()"};
    EXPECT_EQ(screenCalls, expected);
    EXPECT_EQ(screenState().foreground, 9);
}

// Handlers gone, the code they left unfinished is written as text, in full.
TEST_F(OutputStreamTest, HandlersWriteAnUnfinishedCodeWhenDestroyed) {
    RecordingDriver recorder;
    {
        JobChain chain;
        chain.stream.setDriver(&recorder);
        chain.write("ok\x1b[12;1");
    }
    EXPECT_EQ(recorder.summary(), "'ok', writeChars 6 1b5b31323b31");
}

// The engine allocates nothing per character: once the chain is made, writing
// text and codes of every kind (overflow and replays included) calls no malloc.
TEST_F(OutputStreamTest, WritingAllocatesNothing) {
    JobChain chain;
    std::string input;
    for (int i = 0; i < 200; ++i) {
        input += "text \x1b[1;33mcolour\x1b[0m \\hr\\no\\1F \x16\x01\x1e\x19*\x04\x16\x08\x02\x03\x16\x09\x0c\x1bx\x1b[6n";
        input += "\x1b[" + std::string(150, '5') + "m\r\n";
    }
    host().clearLog();
    chain.write(input);
    chain.stream.flush(1);
    for (const std::string& line : host().log()) EXPECT_EQ(line.find("malloc"), std::string::npos) << line;
    EXPECT_FALSE(chain.recorder.ops.empty());
}

// The stream asks the heap for its buffer object, the buffer's storage and its
// driver, in that order. Without the buffer (either allocation) it takes no
// handlers and writes every character as text; without the driver it makes the
// driver in its own storage, and everything works.
class StreamWithoutMemory : public TerminalTest, public ::testing::WithParamInterface<unsigned> {
protected:
    tarn::BbsSetup setup() override {
        tarn::BbsSetup s;
        s.host.failMallocAt = GetParam();
        return s;
    }
};

TEST_P(StreamWithoutMemory, StillWritesEveryCharacter) {
    const bool withoutBuffer = GetParam() <= 2;
    RecordingDriver recorder;
    {
        OutputStream stream;
        terminal::StandardHandlers handlers;
        ASSERT_NE(stream.driver(), nullptr);
        EXPECT_EQ(stream.sequenceBuffer() == nullptr, withoutBuffer);
        handlers.registerOn(stream);
        EXPECT_EQ(stream.handlerCount(), withoutBuffer ? 0 : 3);

        // The stream's own driver reaches the host either way.
        host().clearLog();
        stream.writeString("\x1b[3;4H");
        const std::vector<std::string> log = host().logWithoutHeap();
        const bool moved = std::find(log.begin(), log.end(), "gotoxy_user(4, 3)") != log.end();
        EXPECT_EQ(moved, !withoutBuffer);

        stream.setDriver(&recorder);
        stream.writeString("a\\hr\x16\x03\x1b[K");
        stream.flush(1);
        stream.writeString("\x1b[2");
    }
    if (withoutBuffer)
        EXPECT_EQ(recorder.summary(), "'a\\hr', putChar 22, putChar 3, putChar 27, '[K', putChar 27, '[2'");
    else
        EXPECT_EQ(recorder.summary(), "'a', setAttribute 12, cursorUp 1, clearToEndOfLine, writeChars 3 1b5b32");
}

INSTANTIATE_TEST_SUITE_P(FailingAllocation, StreamWithoutMemory, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace terminal_test
