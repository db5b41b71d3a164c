// The plug-in's memory as the native build sees it: real pointers in this
// process. Host objects come from malloc, so that AddressSanitizer sees a
// plug-in running past one. Every address the host reads or writes for the
// plug-in is checked first (mapped, and writable for a write), so a bad pointer
// ends the run with a HostFault instead of crashing the host: against the
// memory the host knows (its own blocks, the live stack of the thread that made
// this object, the plug-in's loaded segments with their protection), and only
// for an address outside all of it by passing it through a pipe, which the
// kernel refuses for memory that is not there.
#pragma once
#include <pthread.h>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "host/core/Guest.h"

namespace tarn {

class NativeMemory : public GuestMemory {
public:
    // segmentBases: the plug-in's tw_native_segment_bases (null when the plug-in
    // does not export it; int86x's DS:DX then cannot be decoded).
    explicit NativeMemory(const void* const* segmentBases = nullptr);
    ~NativeMemory() override;
    NativeMemory(const NativeMemory&) = delete;
    NativeMemory& operator=(const NativeMemory&) = delete;

    void read(Addr a, void* out, std::size_t n) override;
    void write(Addr a, const void* in, std::size_t n) override;
    std::string readCString(Addr a, std::size_t max = 65535) override;
    // In place: the plug-in's memory is this process's.
    std::string_view viewCString(Addr a, std::string& scratch, std::size_t max = 65535) override;
    Addr allocHost(std::size_t n) override;
    void freeHost(Addr a) override;
    bool isPluginMemory(Addr a) const override;
    Addr fromSegmentOffset(std::uint16_t segment, std::uint16_t offset) override;

    // The string at a, in place, when one stretch of the memory the host knows
    // (the live stack, a segment of the plug-in's, a host block) holds it and
    // its NUL within max bytes: its text, and whether that stretch is writable.
    // False otherwise: viewCString then checks it all and says what is wrong.
    // For the binding's direct services, which must be cheap.
    bool viewKnownString(Addr a, std::string_view& text, bool& writable, std::size_t max = 65535) const {
        if (a < kLowestValid) return false;
        const Region* known = nullptr;
        for (const Region& r : recentlyKnown_) {
            if (a >= r.begin && a < r.end) known = &r;
        }
        if (known == nullptr && (known = knownRegion(a)) == nullptr) return false;
        // A byte at a time: the strings these services see are a few bytes long.
        const auto* start = reinterpret_cast<const char*>(a);
        const char* end = start + static_cast<std::size_t>(std::min<Addr>(known->end - a, static_cast<Addr>(max) + 1));
        const char* nul = start;
        while (nul != end && *nul != 0) ++nul;
        if (nul == end) return false;
        text = std::string_view(start, static_cast<std::size_t>(nul - start));
        writable = known->writable;
        return true;
    }

    std::size_t hostBlocks() const { return blocks_.size(); }
    // Frees every host block, for a memory that serves one load after another.
    void releaseHostBlocks();
    // How many checks went to the kernel: the addresses outside known memory.
    std::size_t kernelChecks() const { return kernelChecks_; }

private:
    static constexpr Addr kLowestValid = 4096;   // the null page and what is near it
    struct Region {
        Addr begin = 0, end = 0;
        bool writable = false;
    };
    void findPlugInSegments();
    // The known memory a lies in: the live stack, a segment of the plug-in's or a host block.
    const Region* knownRegion(Addr a) const;
    bool isKnown(Addr a, std::size_t n, bool forWrite) const;
    const Region& remember(const Region& r) const;
    void check(Addr a, std::size_t n, bool forWrite) const;
    // For an address outside the memory the host knows.
    void checkWithKernel(Addr a, std::size_t n, bool forWrite) const;
    bool kernelCopy(Addr a, void* scratch, std::size_t n, bool write) const;
    void drainProbe() const;

    const void* const* segmentBases_;
    std::map<Addr, std::size_t> blocks_;
    int probe_[2] = {-1, -1};   // the pipe that checks pointers (read end, write end)
    std::vector<Region> segments_;   // the plug-in's, from its program headers
    static constexpr std::size_t kRecentlyKnown = 2;
    // The segments or host blocks the last known addresses lay in, the latest first.
    mutable std::array<Region, kRecentlyKnown> recentlyKnown_{};
    mutable Region liveStack_{};     // the stack as the last check saw it
    Addr stackTop_ = 0;              // the top of the stack of the thread that made this object
    pthread_t owner_;
    mutable std::size_t kernelChecks_ = 0;
};

}  // namespace tarn
