// The plug-in's memory as the native build sees it: real pointers in this
// process. Host objects come from malloc, so that AddressSanitizer sees a
// plug-in running past one. Every address the host reads or writes for the
// plug-in is checked first (mapped, and writable for a write) by passing it
// through a pipe, so a bad pointer ends the run with a HostFault instead of
// crashing the host.
#pragma once
#include <map>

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
    Addr allocHost(std::size_t n) override;
    void freeHost(Addr a) override;
    bool isPluginMemory(Addr a) const override;
    Addr fromSegmentOffset(std::uint16_t segment, std::uint16_t offset) override;

    std::size_t hostBlocks() const { return blocks_.size(); }

private:
    void check(Addr a, std::size_t n, bool forWrite) const;
    bool kernelCopy(Addr a, void* scratch, std::size_t n, bool write) const;
    void drainProbe() const;

    const void* const* segmentBases_;
    std::map<Addr, std::size_t> blocks_;
    int probe_[2] = {-1, -1};   // the pipe that checks pointers (read end, write end)
};

}  // namespace tarn
