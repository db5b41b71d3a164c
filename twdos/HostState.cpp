/*
 * Holds the run's one shared state and resolves far pointers against it. Named objects are found
 * by linear address, so different segment:offset pairs can match, while open files need the exact
 * pointer. The first matching name wins.
 */
#include "twdos/HostState.h"

#include "twdos/Text.h"

namespace twdos {

HostState state;

void HostState::name(Far start, uint16_t size, const char* text) {
    if (namedCount == kMaxNamed) return;   // shown as ptr: the log loses a name, nothing else
    NamedObject& n = named[namedCount++];
    n.start = start.linear();
    n.size = size;
    copyString(n.name, sizeof n.name, text);
}

const NamedObject* HostState::namedAt(Far p, uint16_t* offset) const {
    const uint32_t at = p.linear();
    for (uint8_t i = 0; i < namedCount; ++i) {
        const NamedObject& n = named[i];
        // The end is exclusive: start 0x20000 with size 4 covers 0x20003 but not 0x20004.
        if (at >= n.start && at < n.start + n.size) {
            *offset = static_cast<uint16_t>(at - n.start);
            return &n;
        }
    }
    return nullptr;
}

HostFile* HostState::fileAt(Far p) {
    if (p.segment != ownSegment()) return nullptr;
    for (HostFile& f : files) {
        if (f.used && own(&f).offset == p.offset) return &f;
    }
    return nullptr;
}

void HostState::flushAll() {
    caller.flush();
    callLog.flush();
    menuLog.flush();
}

}  // namespace twdos
