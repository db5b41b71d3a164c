// Files as twlc leaves them: written whole or not at all (tarn::OutputSet), the
// index named after its language file, and times compared as DOS sees them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toolbase/OutputSet.h"

namespace twlc {

// The largest language file or source twlc reads: far beyond any real one, and
// a bound on memory for anything else.
constexpr std::size_t kLargestInput = 64u << 20;

// Refuses (std::runtime_error) to let an output replace what it must not: a
// file that is not a regular one (a device, a FIFO, a directory, a link), an
// input of the same command, or another output of it.
void checkOutputs(const std::vector<std::filesystem::path>& inputs, const std::vector<std::filesystem::path>& outputs);

// Refuses (std::runtime_error) an output that is an index the plug-in would
// trust: the index of the language file read, or of any language file beside
// the output (NAME.TLI beside NAME.TWL, in any case), as DOS finds them.
void checkNotAnIndex(const std::filesystem::path& languageFile, const std::filesystem::path& output);

// The index beside a language file: its extension replaced by .TLI, in lower
// case when the language file's extension is lower case.
std::filesystem::path indexPathFor(const std::filesystem::path& languageFile);

// A file in path's directory whose name equals path's without regard to case,
// as the host's DOS file system would find it.
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& path);

// The file's last-write time in DOS's packed form (local time, two-second
// steps), as date * 65536 + time so that a larger value is later.
std::uint32_t dosTimeOf(const std::filesystem::path& path);

// The whole file, if it is a regular file of at most kLargestInput bytes.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);

}  // namespace twlc
