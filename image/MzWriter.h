// Wraps the image's flat binary into a DOS MZ executable: the header, one
// relocation entry for the segment word of each far pointer in the plug-in
// header, the entry point, the DOS entry's stack and the memory the image needs
// behind its load module.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tw_image {

struct MzLayout {
    std::uint32_t memoryBytes = 0;     // the whole image in memory: load module, bss, stack, heap
    std::uint16_t entryOffset = 0;     // IP of the DOS entry (CS is the load segment)
    std::uint16_t stackParagraph = 0;  // SS relative to the load segment
    std::uint16_t stackTop = 0;        // SP
    // A plug-in image: one relocation entry for the segment word of each far
    // pointer in its header. A plain DOS program (TWDOS.EXE) finds its segments
    // from CS and needs none.
    bool pluginHeader = true;
};

// Load-module offsets of the segment words of the header's five far pointers.
inline constexpr std::uint16_t kHeaderSegmentWords[] = {
    0x02,   // exitRoutine
    0x06,   // initRoutine
    0x0C,   // mainEntry
    0x10,   // serviceTable
    0x14,   // dataBlock
};

// Throws std::runtime_error when the layout does not fit an MZ file.
std::vector<std::uint8_t> writeMz(const std::vector<std::uint8_t>& loadModule, const MzLayout& layout);

}  // namespace tw_image
