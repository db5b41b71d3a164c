// The start-up, exit, constructor and destructor lists that the init and exit
// routines run. The lists of this plug-in are empty; the runners serve any list.
#pragma once
#include <stdint.h>

namespace runtime {

// One start-up or exit list record: kind, priority, then the routine's address,
// a 2-byte offset in the runtime's own code segment (kind 0) or a far pointer.
struct StartupEntry {
    uint8_t kind;
    uint8_t priority;
    uint8_t address[4];
};
static_assert(sizeof(StartupEntry) == 6, "a start-up record is 6 bytes");

enum StartupKind : uint8_t {
    kNearRoutine = 0,
    kAlreadyRun = 0xFF,
};

// Calls the routine of an entry whose kind was `kind` before it was marked run.
using StartupCaller = void (*)(const StartupEntry& entry, uint8_t kind);
// Calls the routine at a far address of a constructor or destructor list.
using ListCaller = void (*)(uint32_t routine);

// Lowest priority first; among equal priorities the earliest entry.
void runStartupList(StartupEntry* begin, StartupEntry* end, StartupCaller call);
// Highest priority first; among equal priorities the last entry.
void runExitList(StartupEntry* begin, StartupEntry* end, StartupCaller call);
// From the last entry to the first, skipping null ones.
void runConstructorList(const uint32_t* begin, const uint32_t* end, ListCaller call);
// From the first entry to the last, skipping null ones.
void runDestructorList(const uint32_t* begin, const uint32_t* end, ListCaller call);

}  // namespace runtime
