// The plug-in's heap. heapAllocate gives null when there is no memory; nothing is
// thrown. Classes whose objects may live on the heap derive from HeapObject, so
// that `new T(...)` yields null on failure (the noexcept operator) and their
// constructors are then not run.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace runtime {

void* heapAllocate(uint16_t size);
void heapRelease(void* p);

struct HeapObject {
    // A request beyond 16 bits gets null, never a block cut to the low 16 bits.
    static void* operator new(size_t size) noexcept {
        return size > 0xFFFF ? nullptr : heapAllocate(static_cast<uint16_t>(size));
    }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { heapRelease(p); }
    static void operator delete(void*, void*) noexcept {}
};

}  // namespace runtime
