// The image's heap: every byte between the stack and the end of our segment, as
// the linker script lays it out. Set up on first use; its peak use is kept where
// the stand-in host can read it (the layout record names the word).
#include "runtime/Heap.h"
#include "runtime/image/HeapArena.h"

extern "C" {
extern uint8_t tw_heap_base[], tw_heap_end[];
uint16_t tw_heap_peak;
}

namespace runtime {

namespace {
HeapArena arena;
}

void* heapAllocate(uint16_t size) {
    if (!arena.ready()) {
        arena.init(tw_heap_base, static_cast<uint16_t>(tw_heap_end - tw_heap_base));
    }
    void* p = arena.allocate(size);
    tw_heap_peak = arena.peak();
    return p;
}

void heapRelease(void* p) { arena.release(p); }

}  // namespace runtime
