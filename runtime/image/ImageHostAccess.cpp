// Host pointers and the host data block in the image. A HostPtr is a
// segment:offset pair; it is read through FS, which g++ never uses, so no host
// call is needed and DS, ES and SS stay ours.
#include "runtime/HostData.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "runtime/image/ImageRuntime.h"

extern "C" const uint8_t tw_data_block[host::kDataBlockSize];

namespace host {

namespace {

uint16_t segmentOf(HostPtr p) { return static_cast<uint16_t>(p.raw() >> 16); }
uint16_t offsetOf(HostPtr p) { return static_cast<uint16_t>(p.raw()); }

uint8_t farByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

uint16_t blockWord(uint16_t offset) {
    return static_cast<uint16_t>(tw_data_block[offset] | (tw_data_block[offset + 1] << 8));
}

HostPtr blockPointer(uint16_t offset) {
    return HostPtr((static_cast<uint32_t>(blockWord(offset + 2)) << 16) | blockWord(offset));
}

}  // namespace

// Far-pointer arithmetic as the host's large model does it: the offset moves,
// the segment stays.
HostPtr HostPtr::plus(uint16_t bytes) const {
    return HostPtr((raw_ & 0xFFFF0000u) | static_cast<uint16_t>(raw_ + bytes));
}

uint8_t peekByte(HostPtr p, uint16_t offset) {
    return farByte(segmentOf(p), static_cast<uint16_t>(offsetOf(p) + offset));
}

uint16_t peekWord(HostPtr p, uint16_t offset) {
    return static_cast<uint16_t>(peekByte(p, offset) | (peekByte(p, static_cast<uint16_t>(offset + 1)) << 8));
}

HostPtr peekFarPointer(HostPtr p, uint16_t offset) {
    uint32_t low = peekWord(p, offset);
    uint32_t high = peekWord(p, static_cast<uint16_t>(offset + 2));
    return HostPtr((high << 16) | low);
}

uint16_t copyString(HostPtr p, char* out, uint16_t size) {
    if (size == 0) return 0;
    uint16_t n = 0;
    if (!p.isNull()) {
        uint16_t segment = segmentOf(p);
        uint16_t offset = offsetOf(p);
        for (;;) {
            if (n + 1 >= size) break;
            char c = static_cast<char>(farByte(segment, static_cast<uint16_t>(offset + n)));
            if (c == 0) break;
            out[n++] = c;
        }
    }
    out[n] = 0;
    return n;
}

void splitPointer(const void* p, uint16_t& segment, uint16_t& offset) {
    segment = tw_data_segment();
    offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

int16_t nodeNumber() { return static_cast<int16_t>(blockWord(kDataNodeNumber)); }
HostPtr userRecord() { return blockPointer(kDataUserRecord); }
HostPtr systemDirectory() { return blockPointer(kDataSystemDirectory); }
HostPtr directory7() { return blockPointer(kDataDirectory7); }
HostPtr configRecord() { return blockPointer(kDataConfigRecord); }

}  // namespace host
