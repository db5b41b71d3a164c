#include "host/native/NativeMemory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/native/NativeAbi.h"

namespace tarn {

namespace {

constexpr std::size_t kPageSize = 4096;

Addr pageEnd(Addr a) { return a - a % kPageSize + kPageSize; }

std::string addressText(Addr a) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(a));
    return text;
}

constexpr std::size_t kPipeChunk = 4096;      // well inside a pipe's capacity

}  // namespace

NativeMemory::NativeMemory(const void* const* segmentBases) : segmentBases_(segmentBases), owner_(pthread_self()) {
    if (pipe2(probe_, O_CLOEXEC | O_NONBLOCK) != 0) throw HostFault("the host cannot make the pipe it checks pointers with");
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) stackTop_ = reinterpret_cast<Addr>(low) + size;
        pthread_attr_destroy(&attributes);
    }
    findPlugInSegments();
}

// The loaded segments of the object that holds the plug-in's segment table,
// writable where the program headers say so and relocation left them so.
void NativeMemory::findPlugInSegments() {
    if (segmentBases_ == nullptr) return;
    struct Search {
        Addr wanted;
        std::vector<Region> found;
    } search{reinterpret_cast<Addr>(segmentBases_), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            std::vector<Region> loads;
            Addr relroBegin = 0, relroEnd = 0;
            bool holds = false;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                const Addr begin = info->dlpi_addr + h.p_vaddr;
                const Addr end = begin + h.p_memsz;
                if (h.p_type == PT_GNU_RELRO) {
                    relroBegin = begin;
                    relroEnd = end;
                }
                if (h.p_type != PT_LOAD || (h.p_flags & PF_R) == 0) continue;
                loads.push_back({begin, end, (h.p_flags & PF_W) != 0});
                if (s.wanted >= begin && s.wanted < end) holds = true;
            }
            if (!holds) return 0;
            for (const Region& r : loads) {
                // The part that relocation made read-only again is known as read-only.
                if (!r.writable || relroEnd <= r.begin || relroBegin >= r.end) {
                    s.found.push_back(r);
                    continue;
                }
                if (r.begin < relroBegin) s.found.push_back({r.begin, relroBegin, true});
                s.found.push_back({std::max(r.begin, relroBegin), std::min(r.end, relroEnd), false});
                if (relroEnd < r.end) s.found.push_back({relroEnd, r.end, true});
            }
            return 1;
        },
        &search);
    segments_ = std::move(search.found);
}

const NativeMemory::Region* NativeMemory::knownRegion(Addr a) const {
    // The live stack: from this frame up to the top, which holds every frame of
    // the plug-in that called the host.
    // Another thread's stack is not known here.
    const auto frame = reinterpret_cast<Addr>(__builtin_frame_address(0));
    if (a >= frame && a < stackTop_ && pthread_equal(pthread_self(), owner_)) {
        liveStack_ = Region{frame, stackTop_, true};
        return &liveStack_;
    }
    // Most calls pass pointers into one of the blocks or segments the last
    // calls did (a buffer of the plug-in's and a constant, say).
    for (const Region& r : recentlyKnown_) {
        if (a >= r.begin && a < r.end) return &r;
    }
    for (const Region& r : segments_) {
        if (a >= r.begin && a < r.end) return &remember(r);
    }
    auto block = blocks_.upper_bound(a);
    if (block != blocks_.begin()) {
        --block;
        if (a >= block->first && a < block->first + block->second)
            return &remember(Region{block->first, block->first + block->second, true});
    }
    return nullptr;
}

bool NativeMemory::isKnown(Addr a, std::size_t n, bool forWrite) const {
    const Region* r = knownRegion(a);
    return r != nullptr && a + n <= r->end && (r->writable || !forWrite);
}

const NativeMemory::Region& NativeMemory::remember(const Region& r) const {
    for (std::size_t i = kRecentlyKnown - 1; i > 0; --i) recentlyKnown_[i] = recentlyKnown_[i - 1];
    recentlyKnown_[0] = r;
    return recentlyKnown_[0];
}

NativeMemory::~NativeMemory() {
    close(probe_[0]);
    close(probe_[1]);
    releaseHostBlocks();
}

void NativeMemory::releaseHostBlocks() {
    for (const auto& [block, size] : blocks_) std::free(reinterpret_cast<void*>(block));
    blocks_.clear();
    recentlyKnown_ = {};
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
    if (!isKnown(a, n, forWrite)) checkWithKernel(a, n, forWrite);
}

void NativeMemory::checkWithKernel(Addr a, std::size_t n, bool forWrite) const {
    ++kernelChecks_;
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
    std::string unused;
    return std::string(viewCString(a, unused, max));
}

std::string_view NativeMemory::viewCString(Addr a, std::string&, std::size_t max) {
    // The string is searched for its NUL through the memory one check shows
    // readable: the rest of the known stack, segment or block it lies in, or
    // else the rest of its page once the kernel has read the page's first byte,
    // which then belongs to the string. The bytes are read in place up to the
    // NUL (memchr, which AddressSanitizer checks up to the NUL it finds), so no
    // byte past the string is ever read outside memory the check showed readable.
    const Region* known = a >= kLowestValid ? knownRegion(a) : nullptr;
    Addr readable = 0;
    if (known != nullptr) {
        readable = known->end;
    } else {
        check(a, 1, false);
        readable = pageEnd(a);
    }
    const auto* text = reinterpret_cast<const char*>(a);
    // The bytes up to index max may hold the NUL; a string without one there is too long.
    const Addr limit = max < ~Addr{0} - a ? a + max + 1 : ~Addr{0};
    std::size_t length = 0;
    for (;;) {
        const auto span = static_cast<std::size_t>(std::min(readable, limit) - a);
        if (const void* nul = std::memchr(text + length, 0, span - length)) {
            return std::string_view(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text));
        }
        length = span;
        if (length > max) throw HostFault("a string longer than " + std::to_string(max) + " bytes");
        const Addr at = a + length;
        known = knownRegion(at);
        readable = known != nullptr ? known->end : 0;
        if (readable == 0) {
            char first = 0;
            ++kernelChecks_;
            if (!kernelCopy(at, &first, 1, false))
                throw HostFault("a string that runs past readable memory (from " + addressText(a) + ")");
            readable = pageEnd(at);
        }
    }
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
    recentlyKnown_ = {};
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
