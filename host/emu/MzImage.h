// An MZ file as DOS reads it, and the image's own layout record behind its DOS
// entry (stack and heap bounds), read by the emulated host.
#pragma once
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace tarn::emu {

struct MzImage {
    std::vector<std::uint8_t> loadModule;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> relocations;   // (offset, segment) pairs
    std::uint16_t minAlloc = 0;   // paragraphs behind the load module
    std::uint16_t maxAlloc = 0;
    std::uint16_t initialSs = 0, initialSp = 0, initialCs = 0, initialIp = 0;

    // Load module and min-alloc: what the image occupies in memory.
    std::uint32_t memoryBytes() const;

    // HostFault for a file that is missing or not an MZ file DOS would load.
    static MzImage read(const std::filesystem::path& file);
    static MzImage parse(const std::vector<std::uint8_t>& bytes);
};

// The layout record (see runtime/image/ImageLayout.h); offsets in the data segment.
struct ImageLayout {
    std::uint16_t dataParagraph = 0;
    std::uint16_t bssBegin = 0, bssEnd = 0;
    std::uint16_t stackBase = 0, stackTop = 0;
    std::uint16_t heapBase = 0, heapEnd = 0;
    std::uint16_t heapPeak = 0;
    std::uint16_t savedStackPosition = 0;
    std::uint16_t heapFailAt = 0;   // the word that makes the n-th allocation fail

    // HostFault when the load module carries no valid record.
    static ImageLayout read(const MzImage& image);
};

}  // namespace tarn::emu
