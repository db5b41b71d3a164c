// writeCharInline, the display's fast way in, against writeChar: for every byte
// value, on a stream without handlers, with the job's chain idle and in the
// middle of a code, and with a handler that declares the bytes it claims, the
// two give the driver the same operations and leave the stream and the screen
// state alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terminal/CodeHandler.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::OutputStream;
using terminal::screenState;

// Claims 'a' and 'b' (and declares just those), completes a code at '.'.
class DeclaredHandler : public terminal::CodeHandler {
public:
    DeclaredHandler() : CodeHandler(kClaimed, sizeof kClaimed) {}
    std::int16_t start(char c) override {
        if (c != 'a' && c != 'b') return 0;
        begin(c);
        return 1;
    }
    void feed(char c) override {
        if (c == '.') {
            driver()->setAttribute(0x1F);
            markComplete();
            return;
        }
        buffer()->appendByte(c);
    }

private:
    static constexpr std::uint8_t kClaimed[] = {'a', 'b'};
};

enum class Chain { None, Job, JobInAnsiCode, JobInAvatarCode, Declared, DeclaredInCode };

const char* nameOf(Chain c) {
    switch (c) {
        case Chain::None: return "no handlers";
        case Chain::Job: return "the job's chain";
        case Chain::JobInAnsiCode: return "the job's chain after ESC [";
        case Chain::JobInAvatarCode: return "the job's chain after ^V";
        case Chain::Declared: return "a declaring handler";
        case Chain::DeclaredInCode: return "a declaring handler in its code";
    }
    return "";
}

// A stream with the chain of the case, the bytes that come before written.
struct Setup {
    explicit Setup(Chain c) {
        if (c == Chain::Job || c == Chain::JobInAnsiCode || c == Chain::JobInAvatarCode) {
            job = std::make_unique<JobChain>();
            stream = &job->stream;
            recorder = &job->recorder;
        } else {
            own = std::make_unique<OutputStream>();
            own->setDriver(&ownRecorder);
            declared = std::make_unique<DeclaredHandler>();
            if (c == Chain::Declared || c == Chain::DeclaredInCode) own->registerHandler(*declared);
            stream = own.get();
            recorder = &ownRecorder;
        }
        const std::string before = c == Chain::JobInAnsiCode     ? "\x1b["
                                   : c == Chain::JobInAvatarCode ? "\x16"
                                   : c == Chain::DeclaredInCode  ? "a"
                                                                 : "";
        for (char b : before) stream->writeChar(b);
        recorder->ops.clear();
    }
    // The handler goes before the stream whose buffer it shares, the driver
    // after it.
    RecordingDriver ownRecorder;
    std::unique_ptr<OutputStream> own;
    std::unique_ptr<DeclaredHandler> declared;
    std::unique_ptr<JobChain> job;
    OutputStream* stream = nullptr;
    RecordingDriver* recorder = nullptr;
};

struct Outcome {
    std::vector<std::string> ops;
    std::string screen;
    std::int16_t inSequence;
    std::uint16_t held;
};

std::string screenOf(const terminal::ScreenState& s) {
    return std::to_string(s.column) + "," + std::to_string(s.row) + " fg " + std::to_string(s.foreground) + " bg " +
           std::to_string(s.background) + " lines " + std::to_string(s.linesAdvanced);
}

Outcome writeOne(Chain chain, std::uint8_t byte, bool viaInline) {
    screenState() = terminal::kInitialScreenState;
    Setup s(chain);
    // A new stream takes the cursor from the BIOS: placed after, in the last
    // column of the bottom row, so that a printable byte wraps and scrolls.
    screenState().column = 80;
    screenState().row = 25;
    const char c = static_cast<char>(byte);
    if (viaInline) s.stream->writeCharInline(c);
    else s.stream->writeChar(c);
    const terminal::SequenceBuffer* buffer = s.stream->sequenceBuffer();
    return Outcome{s.recorder->ops, screenOf(screenState()), s.stream->inSequence(),
                   buffer == nullptr ? std::uint16_t{0} : buffer->length()};
}

using WriteInlineTest = TerminalTest;

TEST_F(WriteInlineTest, EveryByteAsWriteCharWithAndWithoutAClaimingHandler) {
    for (Chain chain : {Chain::None, Chain::Job, Chain::JobInAnsiCode, Chain::JobInAvatarCode, Chain::Declared,
                        Chain::DeclaredInCode}) {
        std::size_t straight = 0;   // bytes the driver got at once as text
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(std::string(nameOf(chain)) + ", byte " + std::to_string(b));
            const Outcome viaWriteChar = writeOne(chain, static_cast<std::uint8_t>(b), false);
            const Outcome viaInline = writeOne(chain, static_cast<std::uint8_t>(b), true);
            EXPECT_EQ(viaInline.ops, viaWriteChar.ops);
            EXPECT_EQ(viaInline.screen, viaWriteChar.screen);
            EXPECT_EQ(viaInline.inSequence, viaWriteChar.inSequence);
            EXPECT_EQ(viaInline.held, viaWriteChar.held);
            straight += viaWriteChar.ops == std::vector<std::string>{"putChar " + std::to_string(b)};
        }
        // The table covers both ways in: bytes that go straight and bytes a
        // handler takes (all 256 straight without handlers; none in a code).
        SCOPED_TRACE(nameOf(chain));
        if (chain == Chain::None) EXPECT_EQ(straight, 256u);
        else if (chain == Chain::Job || chain == Chain::Declared) EXPECT_TRUE(straight > 200 && straight < 256);
        else EXPECT_LT(straight, 256u);
    }
}

}  // namespace
}  // namespace terminal_test
