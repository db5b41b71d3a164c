// Reads a language source: TOML with a [language] table and one [[prompt]] table
// per prompt (see README.md).
#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tools/twlc/LanguageImage.h"

namespace twlc {

// Bad input, with where it is: "file:line:column: reason".
class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& file, std::size_t line, std::size_t column, const std::string& reason);
};

LanguageImage readSource(const std::filesystem::path& path);

}  // namespace twlc
