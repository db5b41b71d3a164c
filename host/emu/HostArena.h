// The host's own memory in the emulated machine: a first-fit allocator of
// paragraph-aligned blocks over a linear range, so that every host object has a
// normal far pointer (offset below 16).
#pragma once
#include <cstdint>
#include <map>

#include "host/core/Guest.h"

namespace tarn::emu {

class HostArena {
public:
    HostArena(Addr begin, Addr end);
    // 0 when there is no room.
    Addr allocate(std::size_t n);
    // False for an address that is not a live block.
    bool release(Addr a);
    // True when [a, a + n) lies inside one live block.
    bool inBlock(Addr a, std::size_t n) const;
    void clear();

private:
    Addr begin_;
    Addr end_;
    std::map<Addr, std::size_t> used_;   // start -> size (rounded to paragraphs)
    std::map<Addr, std::size_t> free_;   // start -> size, neighbours merged
};

}  // namespace tarn::emu
