// The symbol values of a 32-bit ELF file: how the MZ writer learns the layout
// that the linker script decided.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tw_image {

// Every defined symbol by name. Throws std::runtime_error for a file that is
// not a little-endian ELF32.
std::map<std::string, std::uint32_t> readElfSymbols(const std::filesystem::path& elf);

// A symbol of an executable section: a function, or an assembly routine's label.
struct CodeSymbol {
    std::string name;       // as the object file has it (mangled)
    std::uint32_t address;  // offset in the code segment
    bool function;          // typed as a function (not a bare label)
};

// Every defined symbol of the file's executable sections, sorted by address.
// Throws std::runtime_error as readElfSymbols does.
std::vector<CodeSymbol> readElfCodeSymbols(const std::filesystem::path& elf);

}  // namespace tw_image
