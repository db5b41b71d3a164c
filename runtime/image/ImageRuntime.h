// The image runtime's own helpers beyond runtime/Runtime.h: the callers the
// init and exit routines hand to the list runners, and far pointers to our own
// routines. Image build only.
#pragma once
#include <stdint.h>
#include "runtime/StartupList.h"

extern "C" {
uint16_t tw_code_segment();
uint16_t tw_data_segment();
void tw_call_far(uint32_t routine);
}

namespace runtime {
namespace image {

// Calls a start-up or exit list routine: kind 0 by its 2-byte offset in our
// code segment, any other kind through its far pointer.
void callStartupEntry(const StartupEntry& entry, uint8_t kind);
// Calls a constructor or destructor list routine through its far pointer.
void callListRoutine(uint32_t routine);

// A far pointer (segment in the high word) to a far routine of ours.
inline uint32_t farPointerTo(void (*routine)()) {
    return (static_cast<uint32_t>(tw_code_segment()) << 16) |
           static_cast<uint16_t>(reinterpret_cast<uintptr_t>(routine));
}

}  // namespace image
}  // namespace runtime

// Defines `thunk` as a far routine (returning with a far return) that calls the
// extern "C" function `function`, so it can stand in a far-pointer list.
#define TW_FAR_ROUTINE(thunk, function)                \
    extern "C" void thunk();                           \
    asm(".pushsection .text." #thunk ",\"ax\"\n"       \
        ".globl " #thunk "\n" #thunk ":\n"             \
        "calll " #function "\n"                        \
        "lretw\n"                                      \
        ".popsection\n")
