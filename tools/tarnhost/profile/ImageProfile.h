// Where the image spends its instructions: the emulator's count by address
// mapped onto the image's own function symbols (the ELF its build linked),
// with the host calls of the same run by service.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image/ElfSymbols.h"

namespace tarn {

class ImageProfile {
public:
    struct Row {
        std::string function;          // demangled
        std::uint64_t instructions = 0;
    };

    // The symbols that go with an image: NAME.elf beside NAME.EXE.
    static std::filesystem::path symbolsBeside(const std::filesystem::path& image);

    // Reads the symbols; throws std::runtime_error for an unreadable or foreign ELF file.
    explicit ImageProfile(const std::filesystem::path& elf);
    // instructionsAt: a run's count by load-module offset; callsByService: its
    // host calls counted by service.
    void count(const std::vector<std::uint64_t>& instructionsAt, const std::map<std::string, std::uint64_t>& callsByService);

    const std::vector<Row>& rows() const { return rows_; }   // most instructions first
    std::uint64_t total() const { return total_; }
    const std::map<std::string, std::uint64_t>& hostCalls() const { return hostCalls_; }
    std::uint64_t hostCallCount() const;

    // The table, the total, the host calls by service and, when a file of that
    // many bytes was shown, the figures per displayed byte.
    void print(std::ostream& out, std::optional<std::uint64_t> displayedBytes) const;

private:
    std::vector<tw_image::CodeSymbol> symbols_;
    std::vector<Row> rows_;
    std::uint64_t total_ = 0;
    std::map<std::string, std::uint64_t> hostCalls_;
};

}  // namespace tarn
