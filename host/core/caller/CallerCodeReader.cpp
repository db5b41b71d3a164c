#include "host/core/caller/CallerCodeReader.h"

namespace tarn {

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEscape = 0x1B;
constexpr char kBracket = '[';
constexpr char kSeparator = ';';
constexpr char kAnsiSysMode = '=';
constexpr char kPrivateMode = '?';

// ECMA-48 5.4: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, final bytes 0x40-0x7E.
bool standsInSequence(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The parameters between "[" and the final byte.
void readParameters(std::string_view text, CallerSequence& s) {
    if (!text.empty() && (text[0] == kAnsiSysMode || text[0] == kPrivateMode)) {
        s.marker = text[0];
        text.remove_prefix(1);
    }
    s.wellFormed = true;
    if (text.empty()) return;
    int digits = 0;
    int value = 0;
    s.count = 1;
    for (char c : text) {
        if (c == kSeparator) {
            if (s.count == CallerSequence::kMostParameters) {
                s.wellFormed = false;
                return;
            }
            s.values[s.count - 1] = value;
            ++s.count;
            digits = value = 0;
        } else if (isDigit(c) && digits < CallerSequence::kMostDigits) {
            value = value * 10 + (c - '0');
            ++digits;
        } else {
            s.wellFormed = false;
            return;
        }
    }
    s.values[s.count - 1] = value;
}

bool isSgrParameter(int p) { return p == 0 || p == 1 || p == 4 || p == 5 || p == 7 || p == 8 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47); }

}  // namespace

CallerByte callerByteOf(std::uint8_t byte) {
    switch (byte) {
        case kNul: return CallerByte::Ignored;
        case kBell: return CallerByte::Bell;
        case kBackspace: return CallerByte::Backspace;
        case kTab: return CallerByte::Tab;
        case kLineFeed: return CallerByte::LineFeed;
        case kCarriageReturn: return CallerByte::CarriageReturn;
        case kEscape: return CallerByte::Escape;
        default: return CallerByte::Glyph;
    }
}

CallerCode callerCodeOf(const CallerSequence& s) {
    if (!s.wellFormed) return CallerCode::NotInTable;
    const int first = s.count > 0 ? s.values[0] : 0;
    const bool plain = s.marker == 0;
    const bool one = plain && s.count <= 1;   // none or one parameter
    // Cursor moves take their first parameter (positions their first two) and
    // ignore the rest, as terminals do.
    switch (s.finalByte) {
        case 'A': return plain ? CallerCode::CursorUp : CallerCode::NotInTable;
        case 'B': return plain ? CallerCode::CursorDown : CallerCode::NotInTable;
        case 'C': return plain ? CallerCode::CursorForward : CallerCode::NotInTable;
        case 'D': return plain ? CallerCode::CursorBack : CallerCode::NotInTable;
        case 'H':
        case 'f': return plain ? CallerCode::CursorPosition : CallerCode::NotInTable;
        case 'J': return one && first <= 2 ? CallerCode::EraseInDisplay : CallerCode::NotInTable;
        case 'K': return one && first <= 2 ? CallerCode::EraseInLine : CallerCode::NotInTable;
        case 'm':
            if (!plain) return CallerCode::NotInTable;
            for (int i = 0; i < s.count; ++i)
                if (!isSgrParameter(s.values[i])) return CallerCode::NotInTable;
            return CallerCode::SelectGraphic;
        case 's': return plain && s.count == 0 ? CallerCode::SaveCursor : CallerCode::NotInTable;
        case 'u': return plain && s.count == 0 ? CallerCode::RestoreCursor : CallerCode::NotInTable;
        case 'n': return plain && s.count == 1 && first == 6 ? CallerCode::StatusReport : CallerCode::NotInTable;
        case 'h': return !plain && s.count == 1 && first == 7 ? CallerCode::LineWrapOn : CallerCode::NotInTable;
        case 'l': return !plain && s.count == 1 && first == 7 ? CallerCode::LineWrapOff : CallerCode::NotInTable;
        default: return CallerCode::NotInTable;
    }
}

void CallerCodeReader::inText(std::uint8_t byte, CallerCodeSink& sink) {
    if (byte == kEscape) {
        held_.assign(1, static_cast<char>(byte));
        state_ = State::Escape;
    } else {
        sink.character(byte);
    }
}

void CallerCodeReader::endSequence(CallerCodeSink& sink) {
    CallerSequence s;
    s.bytes = held_;
    s.finalByte = held_.back();
    readParameters(std::string_view(held_).substr(2, held_.size() - 3), s);
    state_ = State::Text;
    sink.sequence(s);
    held_.clear();
}

// One byte a state; a byte that ends a state early is read again in Text.
void CallerCodeReader::feed(std::string_view bytes, CallerCodeSink& sink) {
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (state_) {
            case State::Text:
                inText(b, sink);
                break;
            case State::Escape:
                if (c == kBracket) {
                    held_ += c;
                    state_ = State::Sequence;
                } else {
                    state_ = State::Text;
                    held_.clear();
                    sink.loneEscape();
                    inText(b, sink);
                }
                break;
            case State::Sequence:
                if (held_.size() < CallerSequence::kLongest && (standsInSequence(b) || isFinal(b))) {
                    held_ += c;
                    if (isFinal(b)) endSequence(sink);
                } else {
                    state_ = State::Text;
                    const std::string dropped = std::move(held_);
                    held_.clear();
                    sink.brokenSequence(dropped);
                    inText(b, sink);
                }
                break;
        }
    }
}

}  // namespace tarn
