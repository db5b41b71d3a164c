// No byte lost or duplicated: for seeded random byte streams through the job's
// chain, every byte reaches the driver as text or is taken by a code that
// completes, in the order written. The stream's text and its completed codes are
// compared with a plain reference reading of the three notations (one pass over
// the bytes, no replay), and the text must be a subsequence of the input. A
// stream in no code holds no bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::kSequenceCapacity;

// One thing that happened to the bytes: a byte sent as text, or a code of a
// handler completed.
struct Event {
    char kind;   // 't' text, 'a' ANSI, 'v' AVATAR, 'b' backslash
    char byte;   // the text byte
    bool operator==(const Event& o) const { return kind == o.kind && (kind != 't' || byte == o.byte); }
};

std::string describe(const std::vector<Event>& events, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < events.size() && i < from + count; ++i) {
        if (events[i].kind == 't') out += "t" + hexOf(&events[i].byte, 1) + " ";
        else out += std::string(1, events[i].kind) + " ";
    }
    return out;
}

// Shared between the observed handlers and the driver: whether a handler is at
// work (text it writes then is its own, such as a repeat, unless it is the
// buffer's bytes), and the events so far.
struct Observation {
    std::vector<Event> events;
    int inHandler = 0;
    const terminal::SequenceBuffer* buffer = nullptr;
};

// The driver keeps the text that comes from the written bytes: whatever is
// written outside a handler, and the sequence buffer's bytes when it overflows.
class TextDriver : public terminal::TerminalDriver {
public:
    explicit TextDriver(Observation& seen) : seen_(seen) {}
    void putChar(char c) override {
        if (seen_.inHandler == 0) seen_.events.push_back({'t', c});
    }
    void writeChars(const char* s, std::int16_t count) override {
        const bool fromBuffer = seen_.buffer != nullptr && s == seen_.buffer->data();
        if (seen_.inHandler != 0 && !fromBuffer) return;
        for (std::int16_t i = 0; i < count; ++i) seen_.events.push_back({'t', s[i]});
    }

private:
    Observation& seen_;
};

// A handler of the chain that notes each code it completes.
template <typename Handler, char kKind>
class Observed : public Handler {
public:
    explicit Observed(Observation& seen) : seen_(seen) {}
    std::int16_t start(char c) override {
        ++seen_.inHandler;
        const std::int16_t claimed = Handler::start(c);
        --seen_.inHandler;
        if (claimed != 0 && this->isComplete() != 0) seen_.events.push_back({kKind, 0});
        return claimed;
    }
    void feed(char c) override {
        ++seen_.inHandler;
        Handler::feed(c);
        --seen_.inHandler;
        if (this->isComplete() != 0 && this->isRejected() == 0) seen_.events.push_back({kKind, 0});
    }

private:
    Observation& seen_;
};

// The job's chain (made ANSI, AVATAR, backslash; registered AVATAR, ANSI,
// backslash), observed.
struct ObservedChain {
    ObservedChain() : driver(seen), ansi(seen), avatar(seen), backslash(seen) {
        stream.setDriver(&driver);
        terminal::registerInPromptOrder(stream, ansi, avatar, backslash);
        seen.buffer = stream.sequenceBuffer();
    }
    Observation seen;
    TextDriver driver;
    terminal::OutputStream stream;
    Observed<terminal::AnsiHandler, 'a'> ansi;
    Observed<terminal::AvatarHandler, 'v'> avatar;
    Observed<terminal::BackslashCodeHandler, 'b'> backslash;
};

// The reference reading: each notation's codes as a one-pass reader sees them.
// A rejected code's first byte is text (no other handler starts on it) and the
// bytes after it are read again from the start.
class ReferenceReader {
public:
    void write(char c) {
        if (owner_ == 0) return start(c);
        if (owner_ == 'b') return backslash(c);
        if (owner_ == 'v') return avatar(c);
        ansi(c);
    }
    // The end of the text: the bytes held go out as text (the stream's flush(1)).
    void end() {
        for (char h : held_) text(h);
        held_.clear();
        owner_ = 0;
    }
    std::vector<Event> events;

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
    static bool isColourLetter(char c) {
        const std::string letters = "BGCRPYW";
        return letters.find(upper(c)) != std::string::npos;
    }

    void text(char c) { events.push_back({'t', c}); }
    void code(char kind) {
        events.push_back({kind, 0});
        owner_ = 0;
        held_.clear();
    }
    void start(char c) {
        switch (static_cast<unsigned char>(c)) {
            case '\\': owner_ = 'b'; held_ = c; return;
            case 0x1B: owner_ = 'a'; held_ = c; return;
            case 0x16:
            case 0x19: owner_ = 'v'; held_ = c; return;
            case 0x0C: events.push_back({'v', 0}); return;
            default: text(c); return;
        }
    }
    void reject() {
        const std::string rest = held_.substr(1);
        text(held_[0]);
        owner_ = 0;
        held_.clear();
        for (char r : rest) write(r);
    }
    void backslash(char c) {
        if (held_.size() == 1) {
            if (c == '\\') return code('b');
            held_ += c;
            return;
        }
        const char x = held_[1];
        const bool isCode = (upper(x) == 'H' || upper(x) == 'L') ? isColourLetter(c) : isHexDigit(x) && isHexDigit(c);
        if (isCode) return code('b');
        held_ += c;
        reject();
    }
    void avatar(char c) {
        const auto b = static_cast<unsigned char>(c);
        const auto first = static_cast<unsigned char>(held_[0]);
        if (first == 0x19) {
            if (held_.size() == 1) held_ += c;
            else code('v');
            return;
        }
        if (held_.size() == 1) {
            if (b == 1 || b == 8) held_ += c;
            else if (b >= 2 && b <= 7) code('v');
            else {
                held_ += c;
                reject();
            }
            return;
        }
        const auto second = static_cast<unsigned char>(held_[1]);
        if (held_.size() == 2 && second == 8) held_ += c;
        else code('v');
    }
    // The buffer's overflow: what is held goes out as text and b stands first.
    void collect(char b) {
        if (held_.size() >= kSequenceCapacity) {
            for (char h : held_) text(h);
            held_.clear();
        }
        held_ += b;
    }
    void ansi(char c) {
        if (held_.size() == 1) {
            held_ += c;
            if (c != '[') reject();
            return;
        }
        if (isDigit(c) || c == ';') return collect(c);
        if (c == '?' || c == '=') return;   // marks are not collected
        collect(0);                        // the final character's NUL
        code('a');
    }

    char owner_ = 0;
    std::string held_;
};

// The stream's events; heldOutside counts the bytes after which the stream is
// in no code and still holds bytes (the display's straight path counts on an
// empty buffer there, and the next code's start would write them out raw).
std::vector<Event> streamEvents(const std::string& input, std::size_t& heldOutside) {
    std::vector<Event> events;
    heldOutside = 0;
    {
        ObservedChain chain;
        for (char c : input) {
            chain.stream.writeChar(c);
            heldOutside += chain.stream.inSequence() == 0 && chain.stream.sequenceBuffer()->length() != 0;
        }
        chain.stream.flush(1);
        events = chain.seen.events;
    }
    return events;
}

std::vector<Event> referenceEvents(const std::string& input) {
    ReferenceReader reader;
    for (char c : input) reader.write(c);
    reader.end();
    return reader.events;
}

::testing::AssertionResult noByteLost(const std::string& input) {
    std::size_t heldOutside = 0;
    const std::vector<Event> got = streamEvents(input, heldOutside);
    if (heldOutside != 0)
        return ::testing::AssertionFailure() << heldOutside << " bytes written left bytes held outside a code; input: "
                                             << hexOf(input.data(), static_cast<int>(input.size()));
    const std::vector<Event> expected = referenceEvents(input);
    // Independent of the reference: the text is the input with some bytes taken out.
    std::size_t at = 0;
    for (const Event& e : got) {
        if (e.kind != 't') continue;
        while (at < input.size() && input[at] != e.byte) ++at;
        if (at == input.size())
            return ::testing::AssertionFailure() << "text byte " << hexOf(&e.byte, 1)
                                                 << " is not in the input in that order (duplicated or invented)";
        ++at;
    }
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t first = 0;
    while (first < got.size() && first < expected.size() && got[first] == expected[first]) ++first;
    const std::size_t from = first > 4 ? first - 4 : 0;
    return ::testing::AssertionFailure() << "events differ at " << first << "\n  stream:    "
                                         << describe(got, from, 12) << "\n  reference: " << describe(expected, from, 12)
                                         << "\n  input: " << hexOf(input.data(), static_cast<int>(input.size()));
}

// Bytes that make codes likely: starts, introducers, parameters, marks, finals,
// colour letters, hexadecimal digits and the AVATAR command bytes.
const std::string kCodeBytes = std::string("\x1b\x1b\x1b[[\\\\\\\x16\x16\x19\x0c", 13) + ";;0123456789?=HhLlRrBbWwXx" +
                               std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9) + "mJKABCDsufnZ";

std::string randomStream(std::mt19937& random) {
    std::string bytes;
    const unsigned length = random() % 400;
    while (bytes.size() < length) {
        const unsigned pick = random() % 20;
        if (pick < 4) bytes += static_cast<char>(random() % 256);
        else if (pick < 8) bytes += static_cast<char>(random() % 32);   // every control character
        else if (pick < 19) bytes += kCodeBytes[random() % kCodeBytes.size()];
        else {
            // A long code: an ANSI sequence past the buffer's 128 bytes, with marks.
            bytes += "\x1b[";
            const unsigned body = 100 + random() % 300;
            const std::string parameterBytes = "0123456789;;;?=";
            for (unsigned i = 0; i < body; ++i) bytes += parameterBytes[random() % parameterBytes.size()];
            if (random() % 3 != 0) bytes += "mHJxA\x1b"[random() % 6];
        }
    }
    return bytes;
}

using NoByteLostTest = TerminalTest;

TEST_F(NoByteLostTest, SeededRandomStreams) {
    constexpr unsigned kStreams = 5000;
    std::mt19937 random(20261222);
    for (unsigned n = 0; n < kStreams; ++n) {
        const std::string input = randomStream(random);
        ASSERT_TRUE(noByteLost(input)) << "stream " << n;
        host().clearLog();
    }
}

// Every byte value right after every state a code can be in, then a letter.
TEST_F(NoByteLostTest, EveryByteAfterEveryCodeState) {
    const std::vector<std::string> states = {
        "",         "\x1b",     "\x1b[",    "\x1b[1;",  "\x1b[?", "\\",    "\\h",     "\\L",
        "\\1",      "\x16",     "\x16\x01", "\x16\x08", "\x16\x08\x05", "\x19", "\x19" "A",
        "\x1b[" + std::string(kSequenceCapacity - 2, '7'),   // a full buffer
        "\x1b[" + std::string(kSequenceCapacity - 1, '7'),   // just overflowed
    };
    for (const std::string& state : states) {
        for (int b = 0; b < 256; ++b) {
            const std::string input = state + static_cast<char>(b) + "z";
            ASSERT_TRUE(noByteLost(input)) << "after " << hexOf(state.data(), static_cast<int>(state.size()))
                                           << " byte " << b;
        }
        host().clearLog();
    }
}

// The reference reader itself on cases whose reading is known, so that a
// reference that agrees with a wrong stream for the wrong reason shows up.
TEST_F(NoByteLostTest, ReferenceReaderKnownCases) {
    struct Case {
        std::string input;
        std::string events;   // as describe() gives them
    };
    const Case cases[] = {
        {"\x1bx", "t1b t78 "},
        {"\\no", "t5c t6e t6f "},
        {"\\hr\\\\", "b b "},
        {"\x16\x09\x0c", "t16 t09 v "},
        {"\x1b[?7h", "a "},
        {"\x1b[12", "t1b t5b t31 t32 "},
        {"\x19" "A", "t19 t41 "},
    };
    for (const Case& c : cases) {
        const std::vector<Event> events = referenceEvents(c.input);
        EXPECT_EQ(describe(events, 0, events.size()), c.events) << hexOf(c.input.data(), static_cast<int>(c.input.size()));
        EXPECT_TRUE(noByteLost(c.input));
    }
}

}  // namespace
}  // namespace terminal_test
