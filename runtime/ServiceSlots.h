// Slot numbers of the host service table: one entry a line, by role.
#pragma once
#include <stdint.h>

namespace host {

// The numbers index the host's table, so they are fixed by the host and the gaps must stay. A new
// entry also needs a row in ServiceRows.h: without one rowOf gives provided as false and calls to
// it do not compile.
enum Slot : uint8_t {
    kLongMul = 0,
    kFopen = 9,
    kFseek = 11,
    kFgets = 13,
    kFgetc = 14,
    kFclose = 16,
    kPutcUser = 23,
    kFread = 25,
    kPrintfUser = 27,
    kSprintf = 31,
    kSetvbuf = 34,
    kFeof = 38,
    kIsdigit = 42,
    kIsxdigit = 49,
    kToupper = 50,
    kInt86 = 52,
    kInt86x = 53,
    kDosFindFirst = 56,
    kDosFindNext = 57,
    kUnlink = 63,
    kAccess = 69,
    kAtoi = 73,
    kFree = 79,
    kMalloc = 80,
    kGetenv = 82,
    kMemcpy = 87,
    kMemmove = 88,
    kStrcpy = 89,
    kStrcat = 91,
    kStrchr = 97,
    kStrrchr = 100,
    kStrstr = 102,
    kStrtok = 103,
    kStrlen = 105,
    kStrupr = 112,
    kDelay = 127,
    kMenuFunction = 131,
    kWaitKeyIn = 133,
    kPeekKey = 179,
    kGotoxyUser = 188,
    kSetcolorUser = 189,
    kClreolUser = 192,
};

// One more than the largest uint8_t slot, 255.
constexpr uint16_t kServiceSlots = 256;

}  // namespace host
