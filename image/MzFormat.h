// The DOS MZ executable header, as written by the image build and read by the
// emulated host's loader.
#pragma once
#include <stdint.h>   // not <cstdint>: TWDOS, a freestanding 16-bit build, reads it too

namespace tw_mz {

// Byte offsets of the fixed header's words.
enum Field : uint16_t {
    kSignature = 0x00,         // "MZ"
    kLastPageBytes = 0x02,     // bytes in the last 512-byte page, 0 for a full one
    kPages = 0x04,             // 512-byte pages in the file, the last one counted
    kRelocationCount = 0x06,
    kHeaderParagraphs = 0x08,
    kMinAlloc = 0x0A,          // paragraphs needed behind the load module
    kMaxAlloc = 0x0C,
    kInitialSs = 0x0E,         // relative to the load segment
    kInitialSp = 0x10,
    kChecksum = 0x12,
    kInitialIp = 0x14,
    kInitialCs = 0x16,         // relative to the load segment
    kRelocationTable = 0x18,   // file offset of the first offset:segment entry
    kOverlay = 0x1A,
};

inline constexpr uint16_t kFixedHeaderBytes = 0x1C;
inline constexpr uint16_t kParagraph = 16;
inline constexpr uint16_t kPage = 512;

}  // namespace tw_mz
