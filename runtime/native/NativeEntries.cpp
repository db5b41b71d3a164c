// The native build's entries: the plug-in as a shared object that the stand-in
// host loads, fills in and calls.
#include <setjmp.h>
#include <stddef.h>
#include <new>
#include "runtime/HostData.h"
#include "runtime/Heap.h"
#include "runtime/HostServices.h"
#include "runtime/Runtime.h"
#include "runtime/StartupList.h"
#include "runtime/native/NativeAbi.h"

using runtime::NativeDataBlock;
using runtime::NativePluginHeader;

namespace {

jmp_buf mainEntryReturn;

// The product's four lists are empty; the runners run them all the same.
runtime::StartupEntry* const startupList = nullptr;
const uint32_t* const constructorList = nullptr;

void callStartupEntry(const runtime::StartupEntry&, uint8_t) {}
void callListRoutine(uint32_t) {}

void initRoutine() {
    runtime::runStartupList(startupList, startupList, callStartupEntry);
    runtime::runConstructorList(constructorList, constructorList, callListRoutine);
}

void exitRoutine() {
    runtime::runExitList(startupList, startupList, callStartupEntry);
    runtime::runDestructorList(constructorList, constructorList, callListRoutine);
}

int16_t mainEntry(int16_t a, int16_t b, int16_t c) {
    if (setjmp(mainEntryReturn) == 0) runNodeMessageJob(a, b, c);
    return 0;
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) NativePluginHeader tw_plugin_header = {
    exitRoutine, initRoutine, 0x5754, mainEntry, tw_native_service_table, &tw_native_data_block, 215,
};

void __cxa_pure_virtual() {
    host::printf_user("Pure virtual function called.");
    pluginExit();
}
}

void pluginExit() { longjmp(mainEntryReturn, 1); }

// Global forms for completeness; hidden in the shared object, so they never stand
// in for the stand-in host's own.
void* operator new(size_t size) { return size > 0xFFFF ? nullptr : runtime::heapAllocate(static_cast<uint16_t>(size)); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { runtime::heapRelease(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

