#include "tools/twlc/TextCodec.h"

#include <cstdint>
#include <cstdio>

#include "host/core/Cp437.h"

namespace twlc {

namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kNoBreakSpace = 0xFF;   // invisible in an editor: always escaped
constexpr char kBackslash = '\\';
constexpr char kQuote = '"';
constexpr char kApostrophe = '\'';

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

std::string hex(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// One code point of valid UTF-8 (toml++ has checked the document) at i.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<std::uint8_t>(s[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < s.size(); ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
    i += length;
    return c;
}

bool needsEscape(std::uint8_t b) { return isControl(b) || b == kNoBreakSpace; }

}  // namespace

std::optional<DecodeError> decodeText(std::string_view utf8, std::string& bytes) {
    bytes.clear();
    std::size_t i = 0;
    for (std::size_t character = 1; i < utf8.size(); ++character) {
        char32_t c = nextCodePoint(utf8, i);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        std::string shown;
        tarn::Cp437::appendUtf8(shown, c);
        std::optional<std::uint8_t> byte = tarn::Cp437::fromUnicode(c);
        if (!byte) return DecodeError{character, hex(c) + " '" + shown + "' is not in code page 437"};
        // The PC draws these glyphs for control bytes, but in a prompt the byte
        // acts as a control (a bullet would ring the bell), so it is not taken.
        if (isControl(*byte)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", *byte);
            return DecodeError{character, hex(c) + " '" + shown + "' is the PC's picture of control byte " + escape +
                                              ", which a prompt sends as a control; write " + escape +
                                              " if the control is meant"};
        }
        bytes += static_cast<char>(*byte);
    }
    return std::nullopt;
}

std::string encodeTomlString(std::string_view bytes) {
    bool literal = bytes.find(kBackslash) != std::string_view::npos && bytes.find(kApostrophe) == std::string_view::npos;
    for (char b : bytes) literal = literal && !needsEscape(static_cast<std::uint8_t>(b));
    std::string out(1, literal ? kApostrophe : kQuote);
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        const char* shortEscape = nullptr;
        for (const auto& e : kShortEscapes)
            if (e.byte == b) shortEscape = e.escape;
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
