// The host's malloc and free as the plug-in sees them: blocks in host memory,
// numbered by order of allocation, with accounting and failure injection.
#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "host/core/Guest.h"

namespace tarn {

class HostHeap {
public:
    // Far more than a DOS host could spare; a plug-in that asks for more has run away.
    static constexpr std::size_t kLimit = 512 * 1024;

    struct Block {
        std::size_t size = 0;
        unsigned order = 0;   // 1 for the first block of the load
    };

    // failAt: the n-th malloc of the load (from 1) returns null.
    void reset(std::optional<unsigned> failAt);
    // Null for size 0 (as the DOS library answers), for the injected failure and
    // when the limit would be passed.
    Addr allocate(GuestMemory& memory, std::size_t size);
    // False for a pointer that is not a live block (the caller faults).
    bool release(GuestMemory& memory, Addr block);
    // The block that contains a, if any.
    const Block* blockAt(Addr a, Addr* start = nullptr) const;
    // Gives every live block back to memory (the load is over).
    void releaseAll(GuestMemory& memory);

    std::size_t outstanding() const { return outstanding_; }
    unsigned calls() const { return calls_; }

private:
    std::map<Addr, Block> blocks_;
    std::optional<unsigned> failAt_;
    unsigned calls_ = 0;
    unsigned nextOrder_ = 1;
    std::size_t outstanding_ = 0;
};

}  // namespace tarn
