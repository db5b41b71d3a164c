/*
 * Converts prompt strings in both directions: decodeText takes UTF-8 to code page bytes, and
 * encodeTomlString writes such bytes as a quoted TOML value. The character mapping itself comes
 * from tarn::Cp437; this code adds the choice of quotes and the escapes. What encodeTomlString
 * writes must come back as the same bytes once the TOML parser has undone the escapes and
 * decodeText has run.
 */
#include "tools/twlc/TextCodec.h"

#include <cstdint>
#include <cstdio>

#include "toolbase/Cp437.h"

namespace twlc {

namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kNoBreakSpace = 0xFF;   // invisible in an editor: always escaped
constexpr char kBackslash = '\\';
constexpr char kQuote = '"';
constexpr char kApostrophe = '\'';

// Takes an unsigned byte on purpose: as a negative char, every byte from 0x80 up would compare
// below 0x20 and count as a control.
bool isControl(std::uint8_t b) { return b < kFirstPrintable || b == kDelete; }

// TOML's short escapes; everything else that needs one is \uXXXX.
constexpr struct {
    std::uint8_t byte;
    const char* escape;
} kShortEscapes[] = {
    {0x08, "\\b"},
    {0x09, "\\t"},
    {0x0A, "\\n"},
    {0x0C, "\\f"},
    {0x0D, "\\r"},
    {static_cast<std::uint8_t>(kQuote), "\\\""},
    {static_cast<std::uint8_t>(kBackslash), "\\\\"},
};

bool needsEscape(std::uint8_t b) { return isControl(b) || b == kNoBreakSpace; }

}  // namespace

std::optional<DecodeError> decodeText(std::string_view utf8, std::string& bytes) {
    if (std::optional<tarn::Cp437::Refusal> refusal = tarn::Cp437::fromUtf8Exact(utf8, bytes))
        return DecodeError{refusal->character, refusal->reason};
    return std::nullopt;
}

std::string encodeTomlString(std::string_view bytes) {
    // A literal string has no escapes, so one apostrophe, or one byte that needs an escape, rules
    // it out. C:\BBS becomes 'C:\BBS', while C:\it's becomes "C:\\it's".
    bool literal = bytes.find(kBackslash) != std::string_view::npos && bytes.find(kApostrophe) == std::string_view::npos;
    for (char b : bytes) literal = literal && !needsEscape(static_cast<std::uint8_t>(b));
    std::string out(1, literal ? kApostrophe : kQuote);
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        const char* shortEscape = nullptr;
        for (const auto& e : kShortEscapes)
            if (e.byte == b) shortEscape = e.escape;
        // literal is tested first because the table also lists the backslash, which must stay
        // single between apostrophes. Between double quotes, a byte with a short escape never gets
        // here.
        if (literal || (shortEscape == nullptr && !needsEscape(b))) {
            tarn::Cp437::appendUtf8(out, tarn::Cp437::toUnicode(b, tarn::Cp437::Controls::Plain));
        } else if (shortEscape != nullptr) {
            out += shortEscape;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(tarn::Cp437::toUnicode(b, tarn::Cp437::Controls::Plain)));
            out += escape;
        }
    }
    out += literal ? kApostrophe : kQuote;
    return out;
}

}  // namespace twlc
