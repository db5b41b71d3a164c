// A small first-fit heap over one block of memory, with coalescing of
// neighbouring free blocks. The image keeps its heap in its own segment with it;
// it is plain C++ so that it is tested natively as well. No constructor: a
// zeroed object (static storage) is an arena not yet set up.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace runtime {

class HeapArena {
public:
    static constexpr uint16_t kAlignment = 4;
    static constexpr uint16_t kHeaderBytes = 4;

    // Takes over size bytes at base (base aligned to kAlignment).
    void init(void* base, uint16_t size);
    bool ready() const { return base_ != nullptr; }
    // Null when no free block is large enough.
    void* allocate(uint16_t size);
    // Null and pointers that are not live blocks of this arena are ignored.
    void release(void* p);

    uint16_t inUse() const { return inUse_; }   // bytes of live blocks, headers included
    uint16_t peak() const { return peak_; }     // the most inUse ever was
    uint16_t largestFree() const;               // the largest request that would succeed now

private:
    struct Block {
        uint16_t size;    // bytes, header included, a multiple of kAlignment
        uint16_t state;   // kFree or kUsed
    };
    static constexpr uint16_t kFree = 0x4652;   // "FR"
    static constexpr uint16_t kUsed = 0x5553;   // "US"
    static constexpr uint16_t kMinimumBlock = kHeaderBytes + kAlignment;

    Block* blockAt(uint16_t offset) const { return reinterpret_cast<Block*>(base_ + offset); }
    void coalesce();

    uint8_t* base_;
    uint16_t size_;
    uint16_t inUse_;
    uint16_t peak_;
};

}  // namespace runtime
