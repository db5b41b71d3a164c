// A file that a tarnhost command reads whole (render's FILE, show's display
// file): a regular file of at most kLargestInputFile bytes. Anything else (a
// directory, FIFO or device, a file too large, one that cannot be read) ends
// the command with exit code 2 and one line saying why.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarn {

// Far beyond any real display file; a bound on memory for anything else.
constexpr std::size_t kLargestInputFile = 16u << 20;

// command names the subcommand in the message ("tarnhost render").
std::string readInputFile(std::string_view command, const std::filesystem::path& path);

}  // namespace tarn
