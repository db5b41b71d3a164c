/*
 * Walks the text from left to right and either copies a printable piece whole or writes one byte
 * as an escape. ASCII is settled byte by byte, while a byte from 0x80 up goes to
 * printableSequence, whose result says how many bytes to copy. A result of 0 escapes that one byte
 * and the scan resumes at the next, so a broken sequence cannot swallow the printable text after
 * it.
 */
#include "toolbase/TerminalSafe.h"

#include <cstdint>
#include <cstdio>

namespace tarn {

namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kLastAscii = 0x7F;
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;

void escapeByte(std::string& out, std::uint8_t c) {
    switch (c) {
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    // Backslash, x, two hex digits and the closing NUL fill the five bytes exactly, as c is at
    // most 0xFF.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
}

// The length of the well-formed UTF-8 sequence at text[at] that encodes a
// printable code point (no C1 control, no surrogate, no overlong form), or 0.
std::size_t printableSequence(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF only continue a sequence, so
    // none of them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // The bytes E0 80 AF decode to 0x2F, below the 0x800 that three bytes must reach, so this
    // overlong slash is refused.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    // C2 9B is well-formed but means U+009B; with 0 returned here, terminalSafe writes it as
    // "\xc2\x9b".
    if (code >= kFirstC1 && code <= kLastC1) return 0;
    return length;
}

}  // namespace

std::string terminalSafe(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c <= kLastAscii) {
            const bool keep = (c >= kFirstPrintable && c != kDelete) || (c == '\n' && breaks == LineBreaks::Keep);
            if (keep) out += static_cast<char>(c);
            else escapeByte(out, c);
            ++i;
            continue;
        }
        if (const std::size_t length = printableSequence(text, i); length != 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        escapeByte(out, c);
        ++i;
    }
    return out;
}

std::string terminalSafe(const std::filesystem::path& path) { return terminalSafe(std::string_view(path.native())); }

}  // namespace tarn
