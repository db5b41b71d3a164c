// Prompt strings between the code page 437 bytes of a language file and the UTF-8
// a sysop edits. Every byte has one character: 0x00-0x1F and 0x7F are the control
// characters themselves (written with TOML's escapes, such as "\u001B" for ESC),
// 0x20-0x7E are ASCII and 0x80-0xFF the PC's accents, box drawing and symbols.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace twlc {

struct DecodeError {
    std::size_t character;   // 1-based position of the offending character
    std::string reason;
};

// Bytes for the UTF-8 text; an error for a character the code page does not hold.
std::optional<DecodeError> decodeText(std::string_view utf8, std::string& bytes);

// The bytes as a TOML string: a literal string ('...') when that needs no escape
// and the text holds a backslash, else a basic string ("...") with escapes.
std::string encodeTomlString(std::string_view bytes);

}  // namespace twlc
