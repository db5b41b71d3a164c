/*
 * Loads a whole ELF file into memory and walks its symbol tables directly through the elf.h
 * structures. forEachSymbol checks the header, follows each symbol table to its string table and
 * calls a visitor; the two public readers differ in what their visitor keeps, either a map from
 * name to value or a sorted list of code symbols. The structures are fetched through at, which
 * throws when one would end past the loaded bytes.
 */
#include "image/ElfSymbols.h"

#include <elf.h>

#include <algorithm>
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
    // A file offset need not be aligned for T, so the bytes are copied rather than read through a
    // cast pointer.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Calls visit(symbol, name, section of the symbol) for every defined, named symbol.
template <typename Visit>
void forEachSymbol(const std::filesystem::path& elf, Visit visit) {
    std::ifstream in(elf, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + elf.string());
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto header = at<Elf32_Ehdr>(bytes, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB) {
        throw std::runtime_error(elf.string() + " is not a little-endian ELF32 file");
    }
    auto sectionAt = [&](std::size_t index) {
        return at<Elf32_Shdr>(bytes, header.e_shoff + index * sizeof(Elf32_Shdr));
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        auto section = sectionAt(i);
        if (section.sh_type != SHT_SYMTAB) continue;
        // In a symbol table's header, sh_link is the index of the string table that holds its
        // names.
        auto strings = sectionAt(section.sh_link);
        for (std::size_t off = 0; off + sizeof(Elf32_Sym) <= section.sh_size; off += sizeof(Elf32_Sym)) {
            auto symbol = at<Elf32_Sym>(bytes, section.sh_offset + off);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
            std::size_t name = strings.sh_offset + symbol.st_name;
            if (name >= bytes.size()) throw std::runtime_error("ELF symbol name out of range");
            std::size_t end = name;
            while (end < bytes.size() && bytes[end] != 0) ++end;
            // Reserved indexes such as SHN_ABS refer to no section header. Their symbols get a
            // zeroed one, whose empty flags keep them out of readElfCodeSymbols while
            // readElfSymbols still records them.
            const bool special = symbol.st_shndx >= SHN_LORESERVE;
            const Elf32_Shdr owner = special ? Elf32_Shdr{} : sectionAt(symbol.st_shndx);
            visit(symbol, std::string(bytes.data() + name, end - name), owner);
        }
    }
}

}  // namespace

std::map<std::string, std::uint32_t> readElfSymbols(const std::filesystem::path& elf) {
    std::map<std::string, std::uint32_t> symbols;
    forEachSymbol(elf, [&](const Elf32_Sym& symbol, std::string name, const Elf32_Shdr&) {
        // When a name occurs twice, as local symbols may, the value visited last replaces the
        // earlier one.
        symbols[std::move(name)] = symbol.st_value;
    });
    return symbols;
}

std::vector<CodeSymbol> readElfCodeSymbols(const std::filesystem::path& elf) {
    std::vector<CodeSymbol> code;
    forEachSymbol(elf, [&](const Elf32_Sym& symbol, std::string name, const Elf32_Shdr& section) {
        const int type = ELF32_ST_TYPE(symbol.st_info);
        // Untyped symbols are let in because assembly labels often carry no type; section and data
        // symbols drop out here.
        if ((section.sh_flags & SHF_EXECINSTR) == 0 || (type != STT_FUNC && type != STT_NOTYPE)) return;
        code.push_back({std::move(name), symbol.st_value, type == STT_FUNC});
    });
    std::sort(code.begin(), code.end(), [](const CodeSymbol& a, const CodeSymbol& b) {
        // At the same address a typed function sorts ahead of a bare label.
        return a.address != b.address ? a.address < b.address : a.function > b.function;
    });
    return code;
}

}  // namespace tw_image
