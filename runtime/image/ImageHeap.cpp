// The image's heap: every byte between the stack and the end of our segment, as
// the linker script lays it out. Set up on first use; its peak use is kept where
// the stand-in host can read it (the layout record names the word).
#include "runtime/Heap.h"
#include "runtime/image/HeapArena.h"

extern "C" {
extern uint8_t tw_heap_base[], tw_heap_end[];
uint16_t tw_heap_peak;
// Failure injection for the stand-in host: the n-th allocation of the load
// returns null. In .data so that clearing .bss does not undo what the host set.
__attribute__((section(".data"))) uint16_t tw_heap_fail_at = 0;
__attribute__((section(".data"))) uint16_t tw_heap_calls = 0;
}

namespace runtime {

namespace {
HeapArena arena;
}

void* heapAllocate(uint16_t size) {
    if (!arena.ready()) {
        arena.init(tw_heap_base, static_cast<uint16_t>(tw_heap_end - tw_heap_base));
    }
    ++tw_heap_calls;
    if (tw_heap_fail_at != 0 && tw_heap_calls == tw_heap_fail_at) return nullptr;
    void* p = arena.allocate(size);
    tw_heap_peak = arena.peak();
    return p;
}

void heapRelease(void* p) { arena.release(p); }

}  // namespace runtime
