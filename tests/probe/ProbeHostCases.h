// The host probe's cases (tests/probe/ProbeHost.cpp), picked by the second word
// of the main entry; the third is the case's argument.
#pragma once
#include <stdint.h>

namespace probe {

enum HostProbe : int16_t {
    kCallCounter = 1,     // a static counter, shown and counted up
    kUnknownSlot = 2,     // calls the slot numbered by the third word
    kNullString = 3,      // strlen of a null pointer
    kNotAFile = 4,        // fgetc of a pointer that is no FILE
    kWaitKeys = 5,        // wait_key_in("YN") as often as the third word says
    kPeekKeys = 6,        // peek_key as often as the third word says
    kFileServices = 7,    // the FILE services on C:\AUDIT
    kDosServices = 8,     // find, unlink, access, int86 and int86x on C:\AUDIT
    kStringServices = 9,  // strings, memory, characters, formatting, getenv, malloc
    kUserServices = 10,   // the caller's screen services, menu functions, delay
    kWildRead = 11,       // strlen through a far pointer into the null page
    kWildWrite = 12,      // strcpy through a far pointer to memory nobody gave out
    kWordCalls = 13,      // toupper of a word as often as the third word says (the gate's cost)
    kWordCallLoop = 14,   // the same loop without the calls, the cost that kWordCalls takes off
    kCallsForEver = 15,   // toupper for ever: only the host's bounds end it
    kRecordsForEver = 16, // menu_function and delay for ever, each with its count
    kWaitKeysOfCase = 17, // wait_key_in("@[yZ") as often as the third word says: keys beside
                          // the letters, and letters of the other case
};

}  // namespace probe
