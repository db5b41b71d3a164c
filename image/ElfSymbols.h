// The symbol values of a 32-bit ELF file: how the MZ writer learns the layout
// that the linker script decided.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tw_image {

// Every defined symbol by name. Throws std::runtime_error for a file that is
// not a little-endian ELF32.
std::map<std::string, std::uint32_t> readElfSymbols(const std::filesystem::path& elf);

}  // namespace tw_image
