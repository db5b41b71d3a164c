#include "image/ElfSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace tw_image {

namespace {

template <typename T>
T at(const std::vector<char>& bytes, std::size_t offset) {
    if (offset + sizeof(T) > bytes.size()) throw std::runtime_error("ELF file truncated");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace

std::map<std::string, std::uint32_t> readElfSymbols(const std::filesystem::path& elf) {
    std::ifstream in(elf, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + elf.string());
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto header = at<Elf32_Ehdr>(bytes, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB) {
        throw std::runtime_error(elf.string() + " is not a little-endian ELF32 file");
    }
    std::map<std::string, std::uint32_t> symbols;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        auto section = at<Elf32_Shdr>(bytes, header.e_shoff + i * sizeof(Elf32_Shdr));
        if (section.sh_type != SHT_SYMTAB) continue;
        auto strings = at<Elf32_Shdr>(bytes, header.e_shoff + section.sh_link * sizeof(Elf32_Shdr));
        for (std::size_t off = 0; off + sizeof(Elf32_Sym) <= section.sh_size; off += sizeof(Elf32_Sym)) {
            auto symbol = at<Elf32_Sym>(bytes, section.sh_offset + off);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
            std::size_t name = strings.sh_offset + symbol.st_name;
            if (name >= bytes.size()) throw std::runtime_error("ELF symbol name out of range");
            std::size_t end = name;
            while (end < bytes.size() && bytes[end] != 0) ++end;
            symbols[std::string(bytes.data() + name, end - name)] = symbol.st_value;
        }
    }
    return symbols;
}

}  // namespace tw_image
