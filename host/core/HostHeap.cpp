/*
 * Hands out and takes back the plug-in's heap blocks, keeping the size and order of each live one
 * by its start address, so that an unknown pointer is refused and an address inside a block can be
 * traced to it.
 */
#include "host/core/HostHeap.h"


namespace tarn {

void HostHeap::reset(std::optional<unsigned> failAt) {
    blocks_.clear();
    failAt_ = failAt;
    calls_ = 0;
    nextOrder_ = 1;
    outstanding_ = 0;
}

Addr HostHeap::allocate(GuestMemory& memory, std::size_t size) {
    // Refused requests count too, so failAt means the n-th request, not the n-th block.
    ++calls_;
    if (size == 0 || (failAt_ && *failAt_ == calls_) || outstanding_ + size > kLimit) return 0;
    const Addr block = memory.allocHost(size);
    if (block == 0) return 0;
    blocks_[block] = Block{size, nextOrder_++};
    outstanding_ += size;
    return block;
}

bool HostHeap::release(GuestMemory& memory, Addr block) {
    const auto it = blocks_.find(block);
    if (it == blocks_.end()) return false;
    outstanding_ -= it->second.size;
    blocks_.erase(it);
    memory.freeHost(block);
    return true;
}

const HostHeap::Block* HostHeap::blockAt(Addr a, Addr* start) const {
    auto it = blocks_.upper_bound(a);
    // The only candidate is the last block starting at or before a. For a block at 0x1000 of size
    // 16, 0x100F is inside and 0x1010 is not.
    if (it == blocks_.begin()) return nullptr;
    --it;
    if (a >= it->first + it->second.size) return nullptr;
    if (start) *start = it->first;
    return &it->second;
}

void HostHeap::releaseAll(GuestMemory& memory) {
    for (const auto& [block, info] : blocks_) memory.freeHost(block);
    blocks_.clear();
}

}  // namespace tarn
