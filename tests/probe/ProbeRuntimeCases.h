// The runtime probe's cases (tests/probe/ProbeRuntime*.cpp), picked by the
// second word of the main entry; the third is the case's argument.
#pragma once
#include <stdint.h>

namespace probe {

enum RuntimeProbe : int16_t {
    kGateWords = 1,            // word arguments and word results
    kGateLongs = 2,            // long arguments and DX:AX results
    kGateOwnPointers = 3,      // our buffers (stack, static, heap) in and out as far pointers
    kGateHostPointers = 4,     // the host's far pointers: getenv, malloc, the data block's records
    kGateVarargs = 5,          // %d %c %u %x %ld %s through printf_user and sprintf
    kGateFiles = 6,            // files, directory search, access, unlink, int86, int86x
    kGateCaller = 7,           // caller output, keys, menu function, delay
    kExitFromDepth = 8,        // pluginExit from a nested call the third word deep
    kPureVirtual = 9,          // a pure virtual operation called during construction
    kHeapExhaustion = 10,      // operator new until it answers null
    kLists = 11,               // start-up, exit, constructor and destructor lists of our own
    kUnknownSlot = 12,         // a slot the host does not provide
    kBadFarPointer = 13,       // the third word picks which bad pointer goes to the host
    kImageOnlyCases = 20,
    kRunaway = 20,             // loops forever
    kStrayWrite = 21,          // writes outside our segment through a near pointer
    kWrongDataSegment = 22,    // calls a host service with our DS still loaded
    kStackOverrun = 23,        // recurses through the bottom of our stack
    kSoftwareInterrupt = 24,   // an INT instruction of its own
    kFarJumpIntoData = 25,     // calls a far pointer into the host's data
};


// ProbeRuntimeLists.cpp
void lists();
// ProbeRuntimeEndings.cpp
void exitFromDepth(int16_t depth);
void pureVirtualCall();
void heapExhaustion();
void unknownSlot();
void badFarPointer(int16_t which);
#ifdef TW_IMAGE
void imageOnly(int16_t which, int16_t argument);
#endif

}  // namespace probe
