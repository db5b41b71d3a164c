// The emulated machine's 1 MiB: where the host's data, its stack, the image,
// the host's own objects and the service traps live. Segments are chosen so
// that every writable area starts on a 4 KiB page (Unicorn protects by page).
#pragma once
#include <cstdint>

namespace tarn::emu {

constexpr std::uint32_t kMemoryBytes = 0x100000;
constexpr std::uint32_t kPageBytes = 0x1000;
// Below this a far pointer is null or null-based (the interrupt vectors).
constexpr std::uint32_t kNullPageEnd = 0x1000;

constexpr std::uint16_t kHostDataSegment = 0x0100;    // the host's DGROUP, read-only to the image
constexpr std::uint16_t kHostStackSegment = 0x0200;   // one page, the only host memory the image writes
constexpr std::uint16_t kHostStackTop = 0x0FF0;
constexpr std::uint16_t kPspSegment = 0x0FF0;         // a DOS run's program segment prefix
constexpr std::uint16_t kLoadSegment = 0x1000;        // the image, loaded as DOS does behind the PSP
constexpr std::uint32_t kImageWindowBytes = 0x10000;  // one segment: the image's data segment
constexpr std::uint32_t kHostArenaBegin = 0x30000;    // records, strings, FILE objects, host malloc;
                                                      // below it room for a 64 KiB code and a 64 KiB data segment
constexpr std::uint32_t kHostArenaEnd = 0xF0000;
constexpr std::uint16_t kTrapSegment = 0xF000;        // slot N's service trap is F000:N
constexpr std::uint16_t kReturnTrapOffset = 0x0100;   // where every entry call returns to
constexpr std::uint8_t kFarReturn = 0xCB;             // retf: each trap's only instruction
constexpr std::uint8_t kHalt = 0xF4;

// What the memory behind the load module holds before the image runs, as DOS
// leaves it: not zero. Also the marker for the stack's high-water mark.
constexpr std::uint8_t kFillByte = 0x5A;
// Bytes at the bottom of the image's stack that must stay untouched.
constexpr std::uint16_t kStackGuardBytes = 16;

constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

// The start of the page at or above a.
constexpr std::uint32_t pageCeil(std::uint32_t a) { return (a + kPageBytes - 1) / kPageBytes * kPageBytes; }

// Where the emulated host loads an image whose data segment lies dataParagraph
// paragraphs behind its code: at or just above kLoadSegment, so that the data
// segment starts a page. Then no page holds both code and data, the code stays
// read-only and the data not executable, and the host writes the data in place
// (Machine::write) with no translated code there to throw away.
constexpr std::uint16_t loadSegmentFor(std::uint16_t dataParagraph) {
    const std::uint32_t dataOffset = static_cast<std::uint32_t>(dataParagraph) * 16u;
    const std::uint32_t dataStart = pageCeil(linear(kLoadSegment, 0) + dataOffset);
    return static_cast<std::uint16_t>((dataStart - dataOffset) >> 4);
}
static_assert(loadSegmentFor(0) == kLoadSegment && loadSegmentFor(0x100) == kLoadSegment &&
                  loadSegmentFor(0x101) == kLoadSegment + 0xFF,
              "the data segment starts a page");

}  // namespace tarn::emu
