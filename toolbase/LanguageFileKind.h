// Whether a file given as a language file (.TWL) is one at all: a sysop who
// names the language source or some other text file in its place is told so,
// by twlc check and by tarnhost show alike, instead of reading of a damaged file.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The 815-byte header and the first 8-byte record header: a language file of
// any host holds zero bytes there (padding, the high bytes of small lengths).
constexpr std::size_t kLanguageFileHeaderLength = 815;
constexpr std::size_t kLanguageFileSniffLength = kLanguageFileHeaderLength + 8;

// Why the file is not a language file, from its first bytes (at least
// kLanguageFileSniffLength of them, when it has that many), or nothing:
// "a language source (TOML), not a language file: build it with twlc build
// NAME", or "a text file, not a language file (.TWL), ...". name is the file
// as given, for the command the message suggests.
std::optional<std::string> notALanguageFile(std::string_view firstBytes, const std::string& name);

}  // namespace tarn
