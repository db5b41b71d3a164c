// Raw bytes through the job's chain of handlers, written whole and again split
// into pieces at points the input chooses: both give the same operations and
// the same screen state, and no byte is read or written outside its buffer.
#include <algorithm>
#include <cstdlib>

#include "terminal/StandardHandlers.h"
#include "tests/fuzz/FuzzHost.h"
#include "host/session/OperationRecorder.h"

namespace {

// Notes each outermost operation on the driver as a tag and its arguments, as
// tarnhost's recorder does but in bytes appended to one string that keeps its
// room from input to input: the comparison needs the operations, not lines.
class CompactRecorder : public terminal::TerminalDriver {
public:
    std::string ops;

    void clearScreen() override {
        Outer o(*this, 'C');
        TerminalDriver::clearScreen();
    }
    void clearToEndOfLine() override {
        Outer o(*this, 'E');
        TerminalDriver::clearToEndOfLine();
    }
    void setForeground(std::int16_t colour) override {
        Outer o(*this, 'F', colour);
        TerminalDriver::setForeground(colour);
    }
    void setBackground(std::int16_t colour) override {
        Outer o(*this, 'B', colour);
        TerminalDriver::setBackground(colour);
    }
    void setAttribute(std::int16_t attribute) override {
        Outer o(*this, 'A', attribute);
        TerminalDriver::setAttribute(attribute);
    }
    void putChar(char c) override {
        Outer o(*this, 'P', static_cast<unsigned char>(c));
        TerminalDriver::putChar(c);
    }
    void writeChars(const char* s, std::int16_t count) override {
        Outer o(*this, 'W', count);
        if (o.outermost && count > 0) ops.append(s, static_cast<std::size_t>(count));
        TerminalDriver::writeChars(s, count);
    }
    void cursorUp(std::int16_t count) override {
        Outer o(*this, 'U', count);
        TerminalDriver::cursorUp(count);
    }
    void cursorDown(std::int16_t count) override {
        Outer o(*this, 'D', count);
        TerminalDriver::cursorDown(count);
    }
    void cursorLeft(std::int16_t count) override {
        Outer o(*this, 'L', count);
        TerminalDriver::cursorLeft(count);
    }
    void cursorRight(std::int16_t count) override {
        Outer o(*this, 'R', count);
        TerminalDriver::cursorRight(count);
    }
    void gotoXY(std::int16_t column, std::int16_t row) override {
        Outer o(*this, 'G', column, row);
        TerminalDriver::gotoXY(column, row);
    }

private:
    // Notes the outermost operation only (a driver's own calls on itself are
    // part of the one the stream made); each tag has a fixed number of arguments.
    struct Outer {
        template <typename... Args>
        Outer(CompactRecorder& r, char tag, Args... args) : recorder(r), outermost(r.depth_++ == 0) {
            if (!outermost) return;
            recorder.ops += tag;
            (recorder.put(static_cast<std::int16_t>(args)), ...);
        }
        ~Outer() { --recorder.depth_; }
        CompactRecorder& recorder;
        bool outermost;
    };
    void put(std::int16_t value) {
        ops += static_cast<char>(value & 0xFF);
        ops += static_cast<char>((value >> 8) & 0xFF);
    }
    int depth_ = 0;
};

struct Rendered {
    std::string ops;
    std::string state;
};

// Each split byte is the length of the next piece (0: the rest goes at once),
// written with writeString where it holds no NUL; without splits every byte
// goes through writeChar. Each render has a host of its own, whose caller's
// cursor starts where the other's did.
void render(const std::string& bytes, const std::string& splits, Rendered& out) {
    CompactRecorder recorder;
    recorder.ops.swap(out.ops);
    recorder.ops.clear();
    tarn::fuzz::FuzzHost::instance().run(tarn::fuzz::quietSetup(), [&] {
        terminal::StandardChain chain;
        chain.stream.setDriver(&recorder);
        std::size_t at = 0;
        std::string piece;
        for (char split : splits) {
            const std::size_t length = static_cast<unsigned char>(split);
            if (length == 0 || at >= bytes.size()) break;
            piece.assign(bytes, at, length);
            if (piece.find('\0') == std::string::npos) chain.stream.writeString(piece.c_str());
            else for (char c : piece) chain.stream.writeChar(c);
            at += piece.size();
        }
        for (; at < bytes.size(); ++at) chain.stream.writeChar(bytes[at]);
    });
    recorder.ops.swap(out.ops);
    out.state = tarn::stateLine(terminal::screenState());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte says how many of the next bytes choose the split points.
    const std::size_t splitCount = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string splits = tarn::fuzz::bytesOf(data + 1, splitCount);
    const std::string bytes = tarn::fuzz::bytesOf(data + 1 + splitCount, size - 1 - splitCount);
    static Rendered whole, split;   // their room kept for the next input
    render(bytes, "", whole);
    render(bytes, splits, split);
    if (whole.ops != split.ops || whole.state != split.state) std::abort();
    return 0;
}
