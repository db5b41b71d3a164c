#include "toolbase/Cp437.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tarn {

namespace {

constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstPrintable = 0x20;

// The PC's glyphs for the control range 0x00-0x1F.
constexpr char32_t kControlGlyphs[32] = {
    U'\u0020',  // 00 blank
    U'\u263A',  // 01 white smiling face
    U'\u263B',  // 02 black smiling face
    U'\u2665',  // 03 heart
    U'\u2666',  // 04 diamond
    U'\u2663',  // 05 club
    U'\u2660',  // 06 spade
    U'\u2022',  // 07 bullet
    U'\u25D8',  // 08 inverse bullet
    U'\u25CB',  // 09 white circle
    U'\u25D9',  // 0A inverse white circle
    U'\u2642',  // 0B male sign
    U'\u2640',  // 0C female sign
    U'\u266A',  // 0D eighth note
    U'\u266B',  // 0E beamed eighth notes
    U'\u263C',  // 0F sun
    U'\u25BA',  // 10 right-pointing pointer
    U'\u25C4',  // 11 left-pointing pointer
    U'\u2195',  // 12 up down arrow
    U'\u203C',  // 13 double exclamation mark
    U'\u00B6',  // 14 pilcrow
    U'\u00A7',  // 15 section sign
    U'\u25AC',  // 16 black rectangle
    U'\u21A8',  // 17 up down arrow with base
    U'\u2191',  // 18 up arrow
    U'\u2193',  // 19 down arrow
    U'\u2192',  // 1A right arrow
    U'\u2190',  // 1B left arrow
    U'\u221F',  // 1C right angle
    U'\u2194',  // 1D left right arrow
    U'\u25B2',  // 1E up-pointing triangle
    U'\u25BC',  // 1F down-pointing triangle
};

constexpr char32_t kHouse = U'\u2302';  // 7F

// Bytes 0x80-0xFF.
constexpr char32_t kHighHalf[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8
};

}  // namespace

char32_t Cp437::toUnicode(std::uint8_t byte, Controls controls) {
    if (byte >= 0x80) return kHighHalf[byte - 0x80];
    if (controls == Controls::Plain) return byte;
    if (byte < kFirstPrintable) return kControlGlyphs[byte];
    if (byte == kDelete) return kHouse;
    return byte;
}

namespace {

// The glyphs of bytes 0x01-0x1F, 0x7F and 0x80-0xFF by code point, for a binary
// search: a screen converts every cell of every line it scrolls.
struct GlyphByte {
    char32_t codePoint;
    std::uint8_t byte;
};
constexpr std::size_t kGlyphBytes = (kFirstPrintable - 1) + 1 + 128;

const std::array<GlyphByte, kGlyphBytes>& glyphBytes() {
    static const std::array<GlyphByte, kGlyphBytes> table = [] {
        std::array<GlyphByte, kGlyphBytes> t{};
        std::size_t n = 0;
        for (std::uint8_t b = 1; b < kFirstPrintable; ++b) t[n++] = {kControlGlyphs[b], b};
        t[n++] = {kHouse, kDelete};
        for (unsigned i = 0; i < 128; ++i) t[n++] = {kHighHalf[i], static_cast<std::uint8_t>(0x80 + i)};
        std::sort(t.begin(), t.end(), [](const GlyphByte& a, const GlyphByte& b) { return a.codePoint < b.codePoint; });
        return t;
    }();
    return table;
}

}  // namespace

std::optional<std::uint8_t> Cp437::fromUnicode(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
    const auto& table = glyphBytes();
    const auto it = std::lower_bound(table.begin(), table.end(), codePoint,
                                     [](const GlyphByte& g, char32_t c) { return g.codePoint < c; });
    if (it == table.end() || it->codePoint != codePoint) return std::nullopt;
    return it->byte;
}

void Cp437::appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Cp437::toUtf8(std::string_view bytes, Controls controls) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) appendUtf8(out, toUnicode(static_cast<std::uint8_t>(b), controls));
    return out;
}

namespace {

// The code point of one UTF-8 sequence at i, stepping over it; nothing (and a
// step of one byte) for a byte that starts no valid sequence.
std::optional<char32_t> nextCodePoint(std::string_view utf8, std::size_t& i) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > utf8.size()) {
        ++i;
        return std::nullopt;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(utf8[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // The shortest form only, and no surrogate halves.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        ++i;
        return std::nullopt;
    }
    i += length;
    return c;
}

std::string codePointName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

}  // namespace

std::string Cp437::fromUtf8(std::string_view utf8, char replacement) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::optional<char32_t> c = nextCodePoint(utf8, i);
        const auto byte = c ? fromUnicode(*c) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : replacement;
    }
    return out;
}

std::optional<Cp437::Refusal> Cp437::fromUtf8Exact(std::string_view utf8, std::string& bytes) {
    bytes.clear();
    std::size_t i = 0;
    for (std::size_t character = 1; i < utf8.size(); ++character) {
        const std::size_t at = i;
        const std::optional<char32_t> c = nextCodePoint(utf8, i);
        if (!c) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<std::uint8_t>(utf8[at]));
            return Refusal{character, at, std::string("byte ") + shown + " is not UTF-8", std::nullopt};
        }
        if (*c < 0x80) {
            bytes += static_cast<char>(*c);
            continue;
        }
        std::string shown;
        appendUtf8(shown, *c);
        const std::optional<std::uint8_t> byte = fromUnicode(*c);
        if (!byte) return Refusal{character, at, codePointName(*c) + " '" + shown + "' is not in code page 437", std::nullopt};
        // The PC draws these glyphs for control bytes, but in text the byte acts
        // as the control (a bullet would ring the bell), so it is not taken.
        if (*byte < kFirstPrintable || *byte == kDelete) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", *byte);
            return Refusal{character, at,
                           codePointName(*c) + " '" + shown + "' is the PC's picture of control byte " + escape +
                               ", which is sent as a control; write " + escape + " if the control is meant",
                           *byte};
        }
        bytes += static_cast<char>(*byte);
    }
    return std::nullopt;
}

}  // namespace tarn
