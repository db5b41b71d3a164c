// How the caller's terminal reads the bytes on its line: a DOS ANSI terminal
// of the kind BBS callers use (code page 437, 80 x 25, the ANSI.SYS codes).
// The table is written out in host/CALLER_TERMINAL.md; this header is where
// the screen model (CallerTerminal) and the raw view meet it, so neither can
// read a byte its own way.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// What one byte outside a sequence does.
enum class CallerByte {
    Glyph,            // drawn as the PC's glyph for it (0x01-0x06, 0x0B, 0x0C, 0x0E-0x1A, 0x1C-0xFF)
    Ignored,          // NUL: the padding byte of a serial line; nothing drawn, the cursor stays
    Bell,             // BEL: sounds; the screen is unchanged
    Backspace,        // BS: one column left, not past column 1; nothing erased
    Tab,              // HT: to the next column 9, 17, ..., 73, else column 80; nothing erased
    LineFeed,         // LF: one row down (scrolling on the bottom row); the column stays
    CarriageReturn,   // CR: column 1
    Escape,           // ESC: starts a sequence if "[" follows, else drawn as its glyph
};

CallerByte callerByteOf(std::uint8_t byte);

// A sequence ESC "[" ... final byte, as read.
struct CallerSequence {
    static constexpr std::size_t kLongest = 128;   // bytes from ESC to the final byte
    static constexpr int kMostParameters = 16;
    static constexpr int kMostDigits = 5;

    std::string_view bytes;       // all of it, ESC to the final byte
    char finalByte = 0;
    char marker = 0;              // "=" or "?" right after "[", else 0
    bool wellFormed = false;      // after the marker only digits and ";", at most 16 parameters of at most 5 digits
    int count = 0;                // parameters given; an empty text has none, "1;" has two
    std::array<int, kMostParameters> values{};   // an empty parameter is 0
};

// The sequences of the table; anything else does nothing at all.
enum class CallerCode {
    CursorUp,          // A n (a parameter after the first is ignored)
    CursorDown,        // B n
    CursorForward,     // C n
    CursorBack,        // D n
    CursorPosition,    // H and f: row;column (parameters after the second are ignored)
    EraseInDisplay,    // J 0, 1 or 2 (2 also homes the cursor, as ANSI.SYS does)
    EraseInLine,       // K 0, 1 or 2
    SelectGraphic,     // m with parameters of 0 1 4 5 7 8 30-37 40-47
    SaveCursor,        // s
    RestoreCursor,     // u
    StatusReport,      // 6n: answered to the host; draws nothing (the stand-in host takes no answer)
    LineWrapOn,        // ?7h or =7h
    LineWrapOff,       // ?7l or =7l
    NotInTable,
};

CallerCode callerCodeOf(const CallerSequence& sequence);

// What the reader finds, in order.
class CallerCodeSink {
public:
    virtual ~CallerCodeSink() = default;
    // A byte outside any sequence (not ESC); callerByteOf says what it does.
    virtual void character(std::uint8_t byte) = 0;
    // ESC followed by a byte other than "[": the ESC is drawn as its glyph and
    // that byte comes next.
    virtual void loneEscape() = 0;
    // A sequence read to its final byte, in the table or not.
    virtual void sequence(const CallerSequence& sequence) = 0;
    // ESC "[" ... ended before its final byte by a byte that cannot stand in
    // a sequence (a control, DEL, a byte above 0x7E) or that would make it
    // longer than kLongest: what was held is dropped and that byte comes next.
    virtual void brokenSequence(std::string_view held) = 0;
};

class CallerCodeReader {
public:
    void feed(std::string_view bytes, CallerCodeSink& sink);
    // True while an ESC or a sequence is held, waiting for more bytes.
    bool holding() const { return state_ != State::Text; }
    std::string_view held() const { return held_; }

private:
    enum class State { Text, Escape, Sequence };
    void inText(std::uint8_t byte, CallerCodeSink& sink);
    void endSequence(CallerCodeSink& sink);

    State state_ = State::Text;
    std::string held_;   // ESC and what followed, while not in Text
};

}  // namespace tarn
