#include "host/native/NativeMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/native/NativeAbi.h"

namespace tarn {

namespace {

constexpr Addr kLowestValid = 4096;          // the null page and what is near it
constexpr std::size_t kPageSize = 4096;

std::string addressText(Addr a) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(a));
    return text;
}

constexpr std::size_t kPipeChunk = 4096;      // well inside a pipe's capacity

}  // namespace

NativeMemory::NativeMemory(const void* const* segmentBases) : segmentBases_(segmentBases) {
    if (pipe2(probe_, O_CLOEXEC | O_NONBLOCK) != 0) throw HostFault("the host cannot make the pipe it checks pointers with");
}

NativeMemory::~NativeMemory() {
    close(probe_[0]);
    close(probe_[1]);
    for (const auto& [block, size] : blocks_) std::free(reinterpret_cast<void*>(block));
}

// Copies n bytes at a into scratch through a pipe: the kernel refuses (EFAULT)
// instead of faulting when the range is not mapped. With write, the bytes are
// also written back through the pipe, which the kernel refuses for a page that
// is not writable. False when refused. Needs no permission, unlike reading
// this process through process_vm_readv, which containers often forbid.
bool NativeMemory::kernelCopy(Addr a, void* scratch, std::size_t n, bool write) const {
    auto* into = static_cast<char*>(scratch);
    for (std::size_t done = 0; done < n; done += kPipeChunk) {
        const std::size_t m = std::min(kPipeChunk, n - done);
        auto* at = reinterpret_cast<char*>(a + done);
        const bool ok = ::write(probe_[1], at, m) == static_cast<ssize_t>(m) &&
                        ::read(probe_[0], into + done, m) == static_cast<ssize_t>(m) &&
                        (!write || (::write(probe_[1], into + done, m) == static_cast<ssize_t>(m) &&
                                    ::read(probe_[0], at, m) == static_cast<ssize_t>(m)));
        if (!ok) {
            drainProbe();
            return false;
        }
    }
    return true;
}

void NativeMemory::drainProbe() const {
    char sink[kPipeChunk];
    while (::read(probe_[0], sink, sizeof sink) > 0) {
    }
}

void NativeMemory::check(Addr a, std::size_t n, bool forWrite) const {
    if (a < kLowestValid) throw HostFault("a null pointer (" + addressText(a) + ")");
    if (n == 0) return;
    if (a + n < a) throw HostFault("a range that wraps around memory at " + addressText(a));
    std::vector<char> scratch(n);
    if (!kernelCopy(a, scratch.data(), n, forWrite))
        throw HostFault(std::string(forWrite ? "a write of " : "a read of ") + std::to_string(n) +
                        " bytes at an address the plug-in may not use (" + addressText(a) + ")");
}

void NativeMemory::read(Addr a, void* out, std::size_t n) {
    check(a, n, false);
    if (n != 0) std::memcpy(out, reinterpret_cast<const void*>(a), n);
}

void NativeMemory::write(Addr a, const void* in, std::size_t n) {
    check(a, n, true);
    if (n != 0) std::memmove(reinterpret_cast<void*>(a), in, n);
}

std::string NativeMemory::readCString(Addr a, std::size_t max) {
    check(a, 1, false);
    // Each page the string enters is checked by its first byte, which then
    // belongs to the string; the bytes are read in place up to the NUL, so no
    // byte past the string is ever touched (AddressSanitizer sees just the string).
    const auto* text = reinterpret_cast<const char*>(a);
    std::size_t length = 0;
    for (;;) {
        const Addr at = a + length;
        if (length != 0 && at % kPageSize == 0) {
            char first = 0;
            if (!kernelCopy(at, &first, 1, false))
                throw HostFault("a string that runs past readable memory (from " + addressText(a) + ")");
        }
        if (text[length] == 0) break;
        if (++length > max) throw HostFault("a string longer than " + std::to_string(max) + " bytes");
    }
    return std::string(text, length);
}

Addr NativeMemory::allocHost(std::size_t n) {
    void* block = std::calloc(n == 0 ? 1 : n, 1);
    if (block == nullptr) return 0;
    const Addr a = reinterpret_cast<Addr>(block);
    blocks_[a] = n;
    return a;
}

void NativeMemory::freeHost(Addr a) {
    const auto it = blocks_.find(a);
    if (it == blocks_.end()) return;
    std::free(reinterpret_cast<void*>(a));
    blocks_.erase(it);
}

bool NativeMemory::isPluginMemory(Addr a) const {
    auto it = blocks_.upper_bound(a);
    if (it == blocks_.begin()) return true;
    --it;
    return a >= it->first + std::max<std::size_t>(it->second, 1);
}

Addr NativeMemory::fromSegmentOffset(std::uint16_t segment, std::uint16_t offset) {
    const unsigned slot = static_cast<unsigned>(segment) - runtime::kNativeSegmentBase;
    if (segmentBases_ == nullptr || segment < runtime::kNativeSegmentBase || slot >= runtime::kNativeSegmentSlots ||
        segmentBases_[slot] == nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "%04x:%04x", segment, offset);
        throw HostFault(std::string("the segment:offset ") + text + " is not one the plug-in made");
    }
    return reinterpret_cast<Addr>(segmentBases_[slot]) + offset;
}

}  // namespace tarn
