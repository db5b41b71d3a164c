// What TWDOS keeps for the run: its output files, the host objects it names
// in the call log, the plug-in's open files, its heap blocks and strtok.
#pragma once
#include <stdint.h>

#include "twdos/Dos.h"
#include "twdos/OutputFile.h"
#include "twdos/Settings.h"
#include "services/Tokenizer.h"

namespace twdos {

struct NamedObject {
    uint32_t start;   // linear address
    uint16_t size;
    char name[24];
};

// An open FILE of the plug-in: what its FILE pointer points at.
struct HostFile {
    static constexpr uint16_t kBufferBytes = 256;
    bool used;
    bool text;
    bool readable;
    bool eof;
    uint16_t handle;
    uint16_t number;     // FILE#n: order of opening in the run, from 1
    uint16_t filled;     // bytes in buffer
    uint16_t at;         // the next of them
    int16_t pending;     // a byte read ahead after a CR in text mode, or -1
    uint8_t buffer[kBufferBytes];
};

struct HeapBlock {
    uint16_t segment;
    uint16_t order;      // HEAP#n
};

struct HostState {
    static constexpr uint8_t kMaxNamed = 16;
    static constexpr uint8_t kMaxFiles = 8;
    static constexpr uint8_t kMaxHeapBlocks = 32;
    static constexpr uint16_t kFailureBytes = 256;

    Settings settings;
    OutputFile caller;    // standard output: what the caller gets
    OutputFile callLog;
    OutputFile menuLog;
    NamedObject named[kMaxNamed];
    uint8_t namedCount;
    HostFile files[kMaxFiles];
    uint16_t filesOpened;
    HeapBlock heap[kMaxHeapBlocks];
    uint16_t heapAllocations;
    services::StrtokState<Far> strtok;
    uint16_t environmentSegment;
    char failure[kFailureBytes];   // why the run ended early, when it did
    bool failed;

    void name(Far start, uint16_t size, const char* text);
    const NamedObject* namedAt(Far p, uint16_t* offset) const;
    HostFile* fileAt(Far p);
    // Flushes the caller's output and the logs, before a wait and at the end.
    void flushAll();
};

// The one state of the run (all zero at start: no constructor runs).
extern HostState state;

}  // namespace twdos
