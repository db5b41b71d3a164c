// The C++ side of the image's entries: what the init, exit and main entry
// thunks call on our own stack, the list callers, the heap operators and the
// pure-virtual handler.
#include <stddef.h>
#include "runtime/Heap.h"
#include "runtime/HostServices.h"
#include "runtime/Runtime.h"
#include "runtime/StartupList.h"
#include "runtime/image/ImageRuntime.h"

// The product's four lists, marked by the linker script (each empty here).
extern "C" {
extern runtime::StartupEntry tw_startup_begin[], tw_startup_end[];
extern runtime::StartupEntry tw_exit_list_begin[], tw_exit_list_end[];
extern const uint32_t tw_ctors_begin[], tw_ctors_end[];
extern const uint32_t tw_dtors_begin[], tw_dtors_end[];
}

namespace runtime {
namespace image {

void callStartupEntry(const StartupEntry& entry, uint8_t kind) {
    if (kind == kNearRoutine) {
        uint16_t offset = static_cast<uint16_t>(entry.address[0] | (entry.address[1] << 8));
        reinterpret_cast<void (*)()>(static_cast<uintptr_t>(offset))();
        return;
    }
    uint32_t routine = static_cast<uint32_t>(entry.address[0]) | (static_cast<uint32_t>(entry.address[1]) << 8) |
                       (static_cast<uint32_t>(entry.address[2]) << 16) |
                       (static_cast<uint32_t>(entry.address[3]) << 24);
    tw_call_far(routine);
}

void callListRoutine(uint32_t routine) { tw_call_far(routine); }

}  // namespace image
}  // namespace runtime

extern "C" {

void tw_init_job() {
    runtime::runStartupList(tw_startup_begin, tw_startup_end, runtime::image::callStartupEntry);
    runtime::runConstructorList(tw_ctors_begin, tw_ctors_end, runtime::image::callListRoutine);
}

void tw_exit_job() {
    runtime::runExitList(tw_exit_list_begin, tw_exit_list_end, runtime::image::callStartupEntry);
    runtime::runDestructorList(tw_dtors_begin, tw_dtors_end, runtime::image::callListRoutine);
}

void tw_main_job(int16_t a, int16_t b, int16_t c) { runNodeMessageJob(a, b, c); }

void __cxa_pure_virtual() {
    host::printf_user("Pure virtual function called.");
    pluginExit();
}

}  // extern "C"

// The global forms take storage from the heap in our segment as well; plug-in
// classes derive from runtime::HeapObject, whose noexcept operator new lets a
// failed `new` give null.
void* operator new(size_t size) { return size > 0xFFFF ? nullptr : runtime::heapAllocate(static_cast<uint16_t>(size)); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { runtime::heapRelease(p); }
void operator delete(void* p, size_t) noexcept { runtime::heapRelease(p); }
void operator delete[](void* p) noexcept { runtime::heapRelease(p); }
void operator delete[](void* p, size_t) noexcept { runtime::heapRelease(p); }
