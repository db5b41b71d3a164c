// Host pointers, the data block and the segment table of the native build. Linked
// into the shared object and, without the entries, into the unit tests.
#include "runtime/Heap.h"
#include "runtime/HostData.h"
#include "runtime/HostServices.h"
#include "runtime/native/NativeAbi.h"

extern "C" {
// Native counterparts of the host-access calls: a HostPtr here holds a plain address, so peeks and
// string copies dereference it directly. The getters read the data block at each call, so they see
// what the host has filled in by then. Pointers bound for int86x go through splitPointer, which
// parks them in the segment table for the host to look up.
void* tw_native_service_table[256];
// Exported so that the host that dlopens the plug-in can decode int86x's DS:DX.
__attribute__((visibility("default"))) const void* tw_native_segment_bases[runtime::kNativeSegmentSlots];
runtime::NativeDataBlock tw_native_data_block;
}

namespace {
uint16_t nextSegmentSlot;
const runtime::NativeDataBlock& dataBlock = tw_native_data_block;
}  // namespace

namespace runtime {
// Heap requests go to the host's own malloc and free, so a block from here must be released
// through heapRelease.
void* heapAllocate(uint16_t size) { return reinterpret_cast<void*>(host::malloc(size).raw()); }
void heapRelease(void* p) { host::free(host::HostPtr(reinterpret_cast<uintptr_t>(p))); }
}  // namespace runtime

namespace host {

HostPtr HostPtr::plus(uint16_t bytes) const { return HostPtr(raw_ + bytes); }

uint8_t peekByte(HostPtr p, uint16_t offset) {
    return *reinterpret_cast<const uint8_t*>(p.raw() + offset);
}
uint16_t peekWord(HostPtr p, uint16_t offset) {
    return static_cast<uint16_t>(peekByte(p, offset) | (peekByte(p, offset + 1) << 8));
}
// Reads a full native pointer, not four bytes; memcpy because the field may be unaligned in a
// byte-packed record.
HostPtr peekFarPointer(HostPtr p, uint16_t offset) {
    const void* value;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(p.raw() + offset);
    __builtin_memcpy(&value, from, sizeof value);
    return HostPtr(reinterpret_cast<uintptr_t>(value));
}
uint16_t copyString(HostPtr p, char* out, uint16_t size) {
    if (size == 0) return 0;
    uint16_t n = 0;
    if (!p.isNull()) {
        const char* s = reinterpret_cast<const char*>(p.raw());
        // One byte stays reserved for the NUL: with size 4, "HELLO" becomes "HEL" and 3 is
        // returned. A null pointer gives an empty string.
        while (n + 1 < size && s[n] != 0) {
            out[n] = s[n];
            ++n;
        }
    }
    out[n] = 0;
    return n;
}

void splitPointer(const void* p, uint16_t& segment, uint16_t& offset) {
    uint16_t slot = nextSegmentSlot;
    // Slots are reused in rotation: the 17th call overwrites the first one's base, so a segment
    // value is good only for the next 15 calls.
    nextSegmentSlot = static_cast<uint16_t>((nextSegmentSlot + 1) % runtime::kNativeSegmentSlots);
    tw_native_segment_bases[slot] = p;
    segment = static_cast<uint16_t>(runtime::kNativeSegmentBase + slot);
    offset = 0;
}

int16_t nodeNumber() { return dataBlock.nodeNumber; }
HostPtr userRecord() { return HostPtr(reinterpret_cast<uintptr_t>(dataBlock.userRecord)); }
HostPtr systemDirectory() { return HostPtr(reinterpret_cast<uintptr_t>(dataBlock.systemDirectory)); }
HostPtr directory7() { return HostPtr(reinterpret_cast<uintptr_t>(dataBlock.directory7)); }
HostPtr configRecord() { return HostPtr(reinterpret_cast<uintptr_t>(dataBlock.configRecord)); }

}  // namespace host
