#include "host/native/NativeMemory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/native/NativeAbi.h"

namespace tarn {

namespace {

constexpr Addr kLowestValid = 4096;          // the null page and what is near it
constexpr std::size_t kProbeChunk = 256;     // string reads stay within one page per probe
constexpr std::size_t kPageSize = 4096;

std::string addressText(Addr a) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(a));
    return text;
}

// Copies n bytes at a through the kernel, which refuses (instead of faulting)
// when the range is not mapped; with write, it also writes them back, which the
// kernel refuses for a read-only page. False when refused.
bool kernelCopy(Addr a, void* scratch, std::size_t n, bool write) {
    iovec local{scratch, n};
    iovec remote{reinterpret_cast<void*>(a), n};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got < 0 && (errno == ENOSYS || errno == EPERM)) return true;   // no way to check here: trust it
    if (got != static_cast<ssize_t>(n)) return false;
    if (!write) return true;
    const ssize_t put = process_vm_writev(getpid(), &local, 1, &remote, 1, 0);
    if (put < 0 && (errno == ENOSYS || errno == EPERM)) return true;
    return put == static_cast<ssize_t>(n);
}

}  // namespace

NativeMemory::NativeMemory(const void* const* segmentBases) : segmentBases_(segmentBases) {}

NativeMemory::~NativeMemory() {
    for (const auto& [block, size] : blocks_) std::free(reinterpret_cast<void*>(block));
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
    std::size_t length = 0;
    char chunk[kProbeChunk];
    for (;;) {
        // Never probe across a page boundary: a string that ends just before an
        // unmapped page is fine.
        const Addr at = a + length;
        const std::size_t toPage = kPageSize - (at % kPageSize);
        const std::size_t n = std::min(kProbeChunk, toPage);
        if (!kernelCopy(at, chunk, n, false))
            throw HostFault("a string that runs past readable memory (from " + addressText(a) + ")");
        const void* nul = std::memchr(chunk, 0, n);
        if (nul != nullptr) {
            length += static_cast<std::size_t>(static_cast<const char*>(nul) - chunk);
            break;
        }
        length += n;
        if (length > max) throw HostFault("a string longer than " + std::to_string(max) + " bytes");
    }
    if (length > max) throw HostFault("a string longer than " + std::to_string(max) + " bytes");
    // Copied again by the library, so that AddressSanitizer sees the whole read.
    return std::string(reinterpret_cast<const char*>(a), length);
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
