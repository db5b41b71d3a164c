/*
 * Hands out and takes back address ranges without touching the memory behind them. Allocation
 * moves a range from the free map to the used map, and release moves it back, joined with its free
 * neighbours.
 */
#include "host/emu/HostArena.h"

#include <iterator>

namespace tarn::emu {

namespace {
constexpr std::size_t kParagraph = 16;
}

HostArena::HostArena(Addr begin, Addr end) : begin_(begin), end_(end) { clear(); }

void HostArena::clear() {
    used_.clear();
    free_.clear();
    free_[begin_] = static_cast<std::size_t>(end_ - begin_);
}

Addr HostArena::allocate(std::size_t n) {
    // Sizes round up to whole paragraphs, so 17 bytes take 32; starts stay aligned only if begin_
    // is.
    const std::size_t size = (n == 0 ? 1 : n + kParagraph - 1) / kParagraph * kParagraph;
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < size) continue;
        const Addr at = it->first;
        const std::size_t rest = it->second - size;
        free_.erase(it);
        if (rest > 0) free_[at + size] = rest;
        used_[at] = size;
        return at;
    }
    return 0;
}

bool HostArena::release(Addr a) {
    auto it = used_.find(a);
    if (it == used_.end()) return false;
    Addr start = a;
    std::size_t size = it->second;
    used_.erase(it);
    auto next = free_.find(start + size);
    if (next != free_.end()) {
        size += next->second;
        free_.erase(next);
    }
    auto after = free_.lower_bound(start);
    if (after != free_.begin()) {
        auto before = std::prev(after);
        // Releasing 10h bytes at 20h between free ranges 10h-1Fh and 30h-3Fh leaves one range of
        // 30h bytes at 10h.
        if (before->first + before->second == start) {
            start = before->first;
            size += before->second;
            free_.erase(before);
        }
    }
    free_[start] = size;
    return true;
}

bool HostArena::inBlock(Addr a, std::size_t n) const {
    // Stepping back from upper_bound gives the last block starting at or before a.
    auto it = used_.upper_bound(a);
    if (it == used_.begin()) return false;
    --it;
    return a >= it->first && a + n <= it->first + it->second;
}

}  // namespace tarn::emu
