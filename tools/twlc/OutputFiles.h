// Files as twlc leaves them: written whole or not at all, the index named after
// its language file, and times compared as DOS sees them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twlc {

// Writes the bytes to a temporary file beside path, then renames it over path;
// on failure the temporary file is removed and std::runtime_error says why.
void writeWhole(const std::filesystem::path& path, const std::string& bytes);
void writeWhole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The index beside a language file: its extension replaced by .TLI, in lower
// case when the language file's extension is lower case.
std::filesystem::path indexPathFor(const std::filesystem::path& languageFile);

// A file in path's directory whose name equals path's without regard to case,
// as the host's DOS file system would find it.
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& path);

// The file's last-write time in DOS's packed form (local time, two-second
// steps), as date * 65536 + time so that a larger value is later.
std::uint32_t dosTimeOf(const std::filesystem::path& path);

// Makes later's last-write time at least that of earlier.
void notOlderThan(const std::filesystem::path& later, const std::filesystem::path& earlier);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

}  // namespace twlc
