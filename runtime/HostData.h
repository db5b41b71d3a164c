// The host's data block and the records it points to, read through accessors so
// that plug-in code never cares how the build lays them out.
#pragma once
#include <stdint.h>
#include "runtime/HostPtr.h"

namespace host {

// Offsets in the 144-byte host data block.
enum DataBlockOffset : uint16_t {
    kDataUserRecord = 0x00,
    kDataNodeNumber = 0x24,
    kDataDirectory7 = 0x34,
    kDataSystemDirectory = 0x38,
    kDataConfigRecord = 0x3C,
};
constexpr uint16_t kDataBlockSize = 144;

// Offsets in the user record of the caller on line.
enum UserRecordOffset : uint16_t {
    kUserLanguageName = 0x227,
    kUserScreenLength = 0x232,
    kUserFlags = 0x260,
};

enum UserFlag : uint16_t {
    USER_ANSI = 0x0002,
    USER_PAUSE = 0x0004,
    USER_AVATAR = 0x2000,
    USER_AVATAR_PLUS = 0x4000,
};

int16_t nodeNumber();
HostPtr userRecord();
HostPtr systemDirectory();
HostPtr directory7();
HostPtr configRecord();

}  // namespace host
