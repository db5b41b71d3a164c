/*
 * Splits one memory block into adjacent blocks, each led by a header holding its size and state.
 * There is no separate free list: allocation, release and merging walk from offset 0, adding each
 * size to reach the next header. The sizes must therefore always sum to size_, and a write past a
 * payload can break every later walk.
 */
#include "runtime/image/HeapArena.h"

namespace runtime {

void HeapArena::init(void* base, uint16_t size) {
    base_ = static_cast<uint8_t*>(base);
    // Rounds down so that each block size is a multiple of 4: 1023 becomes 1020.
    size_ = static_cast<uint16_t>(size & ~(kAlignment - 1));
    inUse_ = 0;
    peak_ = 0;
    // Too small for a header and one payload unit. The arena still counts as ready, but each
    // allocation gives null.
    if (size_ < kMinimumBlock) {
        size_ = 0;
        return;
    }
    Block* first = blockAt(0);
    first->size = size_;
    first->state = kFree;
}

void* HeapArena::allocate(uint16_t size) {
    // Worked in 32 bits so that large requests do not wrap: 65535 rounds up to 65536 and fails the
    // test below. A request of 5 takes 8 plus the header, 12 in all; 0 takes 4 plus the header.
    uint32_t payload = size == 0 ? kAlignment : (static_cast<uint32_t>(size) + kAlignment - 1) & ~uint32_t(kAlignment - 1);
    uint32_t need = payload + kHeaderBytes;
    if (need > size_) return nullptr;
    for (uint32_t offset = 0; offset < size_;) {
        Block* block = blockAt(static_cast<uint16_t>(offset));
        if (block->state == kFree && block->size >= need) {
            uint16_t rest = static_cast<uint16_t>(block->size - need);
            // A remainder below 8 bytes cannot stand as a block, so it stays with this one: a need
            // of 12 from a block of 16 uses all 16, and inUse_ counts 16.
            if (rest >= kMinimumBlock) {
                Block* tail = blockAt(static_cast<uint16_t>(offset + need));
                tail->size = rest;
                tail->state = kFree;
                block->size = static_cast<uint16_t>(need);
            }
            block->state = kUsed;
            inUse_ = static_cast<uint16_t>(inUse_ + block->size);
            if (inUse_ > peak_) peak_ = inUse_;
            return reinterpret_cast<uint8_t*>(block) + kHeaderBytes;
        }
        offset += block->size;
    }
    return nullptr;
}

void HeapArena::release(void* p) {
    if (p == nullptr || base_ == nullptr) return;
    uint8_t* bytes = static_cast<uint8_t*>(p);
    if (bytes < base_ + kHeaderBytes || bytes >= base_ + size_) return;
    // Only a block that the walk reaches is released, so a stray pointer or a
    // second release of the same block leaves the heap as it was.
    for (uint32_t offset = 0; offset < size_;) {
        Block* block = blockAt(static_cast<uint16_t>(offset));
        uint8_t* payload = reinterpret_cast<uint8_t*>(block) + kHeaderBytes;
        if (payload == bytes) {
            if (block->state != kUsed) return;
            block->state = kFree;
            inUse_ = static_cast<uint16_t>(inUse_ - block->size);
            coalesce();
            return;
        }
        // Payload addresses rise along the walk, so p lies inside a block already passed.
        if (payload > bytes) return;
        offset += block->size;
    }
}

void HeapArena::coalesce() {
    for (uint32_t offset = 0; offset < size_;) {
        Block* block = blockAt(static_cast<uint16_t>(offset));
        if (block->state == kFree) {
            // Absorbs the whole run of free neighbours before the outer walk moves on, so one pass
            // leaves no two free blocks side by side.
            for (uint32_t next = offset + block->size; next < size_;) {
                Block* following = blockAt(static_cast<uint16_t>(next));
                if (following->state != kFree) break;
                block->size = static_cast<uint16_t>(block->size + following->size);
                next += following->size;
            }
        }
        offset += block->size;
    }
}

uint16_t HeapArena::largestFree() const {
    uint16_t largest = 0;
    for (uint32_t offset = 0; offset < size_;) {
        const Block* block = blockAt(static_cast<uint16_t>(offset));
        // The header is taken off because callers ask for payload bytes: a free block of 12 can
        // serve 8.
        if (block->state == kFree && block->size - kHeaderBytes > largest) {
            largest = static_cast<uint16_t>(block->size - kHeaderBytes);
        }
        offset += block->size;
    }
    return largest;
}

}  // namespace runtime
