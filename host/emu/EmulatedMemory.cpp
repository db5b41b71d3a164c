/*
 * Gives the host bounds-checked access to the emulated machine's memory and translates between
 * linear addresses and 16-bit far pointers. Reads, writes and string views share one range check,
 * and writes must also fall in the image or in a live arena block. The arena only keeps the books
 * for host objects; their bytes live in the machine, which must outlive this object.
 */
#include "host/emu/EmulatedMemory.h"

#include <cstdio>
#include <cstring>

#include "host/emu/MemoryMap.h"

namespace tarn::emu {

namespace {

std::string hex(Addr a) {
    char text[16];
    std::snprintf(text, sizeof text, "%05llX", static_cast<unsigned long long>(a));
    return text;
}

}  // namespace

EmulatedMemory::EmulatedMemory(Machine& machine, Addr imageBase, std::uint32_t imageBytes, std::uint16_t dataSegment)
    : machine_(machine), imageBase_(imageBase), imageBytes_(imageBytes), dataSegment_(dataSegment),
      arena_(kHostArenaBegin, kHostArenaEnd) {}

void EmulatedMemory::checkReadable(Addr a, std::size_t n) const {
    if (a < kNullPageEnd) throw HostFault("null far pointer (linear " + hex(a) + ") handed to the host");
    // The second test catches a sum that wraps. In 1 MiB, 16 bytes at FFFF0h pass and 17 do not.
    if (a + n > kMemoryBytes || a + n < a) throw HostFault("far pointer past the end of memory (" + hex(a) + ")");
}

void EmulatedMemory::read(Addr a, void* out, std::size_t n) {
    if (n == 0) return;
    checkReadable(a, n);
    machine_.read(static_cast<std::uint32_t>(a), out, n);
}

void EmulatedMemory::write(Addr a, const void* in, std::size_t n) {
    if (n == 0) return;
    checkReadable(a, n);
    // The range must fit wholly in the image or in one block; starting inside is not enough.
    const bool inImage = a >= imageBase_ && a + n <= imageBase_ + imageBytes_;
    if (!inImage && !arena_.inBlock(a, n)) {
        throw HostFault("the host was asked to write " + std::to_string(n) + " bytes at " + hex(a) +
                        ", outside the plug-in's memory and the host's objects");
    }
    machine_.write(static_cast<std::uint32_t>(a), in, n);
}

std::string EmulatedMemory::readCString(Addr a, std::size_t max) {
    std::string unused;
    // The copy stays valid when the guest later changes the bytes, unlike the view.
    return std::string(viewCString(a, unused, max));
}

std::string_view EmulatedMemory::viewCString(Addr a, std::string&, std::size_t max) {
    checkReadable(a, 1);
    // Up to max characters and the NUL, or to the end of memory, looked at in place.
    const std::size_t room = static_cast<std::size_t>(std::min<Addr>(kMemoryBytes - a, static_cast<Addr>(max) + 1));
    const char* start = reinterpret_cast<const char*>(machine_.memory() + a);
    const void* nul = std::memchr(start, 0, room);
    if (nul == nullptr) {
        // Room above max means the limit ended the search, not the end of memory. With max 10, 11
        // bytes are searched, so a string of exactly 10 characters still passes.
        if (room > max) throw HostFault("string at " + hex(a) + " longer than " + std::to_string(max));
        throw HostFault("string at " + hex(a) + " runs past the end of memory");
    }
    return std::string_view(start, static_cast<std::size_t>(static_cast<const char*>(nul) - start));
}

Addr EmulatedMemory::allocHost(std::size_t n) { return arena_.allocate(n); }

void EmulatedMemory::freeHost(Addr a) {
    // Only the exact start of a live block is accepted, so a second release throws.
    if (!arena_.release(a)) throw HostFault("the host released " + hex(a) + ", which is not one of its objects");
}

bool EmulatedMemory::isPluginMemory(Addr a) const { return a >= imageBase_ && a < imageBase_ + imageBytes_; }

Addr EmulatedMemory::fromSegmentOffset(std::uint16_t segment, std::uint16_t offset) { return linear(segment, offset); }

std::uint32_t EmulatedMemory::toFarPointer(Addr a) const {
    if (a == 0) return 0;
    const Addr dataBase = linear(dataSegment_, 0);
    if (a >= dataBase && a < dataBase + kImageWindowBytes && isPluginMemory(a)) {
        return (static_cast<std::uint32_t>(dataSegment_) << 16) | static_cast<std::uint16_t>(a - dataBase);
    }
    // The offset keeps the low four bits: 81234h becomes 8123:0004.
    return (static_cast<std::uint32_t>(a >> 4) << 16) | static_cast<std::uint32_t>(a & 0xF);
}

Addr EmulatedMemory::fromFarPointer(std::uint32_t farPointer) {
    // Different pairs can name one address: 8123:0004 and 8000:1234 both give 81234h.
    return linear(static_cast<std::uint16_t>(farPointer >> 16), static_cast<std::uint16_t>(farPointer));
}

}  // namespace tarn::emu
