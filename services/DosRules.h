// The DOS services' rules both hosts keep alike: the software interrupts the
// plug-in may issue through int86 and int86x, and what access answers. The
// stand-in host models them; TWDOS issues them to DOS and the BIOS.
#pragma once
#include <stdint.h>

namespace services {

constexpr uint8_t kVideoInterrupt = 0x10;
constexpr uint8_t kGetCursor = 0x03;          // INT 10h AH=03h: the cursor's place and shape
constexpr uint8_t kKeyboardInterrupt = 0x16;
constexpr uint8_t kStoreKey = 0x05;           // INT 16h AH=05h: a key into the keyboard buffer
constexpr uint8_t kDosInterrupt = 0x21;
constexpr uint8_t kFileAttributes = 0x43;     // INT 21h AH=43h: AL=0 gets, AL=1 sets
constexpr uint8_t kGetAttributes = 0;
constexpr uint8_t kSetAttributes = 1;

constexpr bool isCursorQuery(uint8_t interrupt, uint8_t function) {
    return interrupt == kVideoInterrupt && function == kGetCursor;
}
constexpr bool isKeyStore(uint8_t interrupt, uint8_t function) {
    return interrupt == kKeyboardInterrupt && function == kStoreKey;
}
constexpr bool isAttributeCall(uint8_t interrupt, uint8_t function) {
    return interrupt == kDosInterrupt && function == kFileAttributes;
}

// access(path, mode): 0 when the path is there and, for a mode that asks to
// write (bit 1), not read-only; else -1.
constexpr int16_t kAccessWrite = 2;
constexpr int16_t accessResult(bool exists, int16_t mode, bool readOnly) {
    return exists && !((mode & kAccessWrite) != 0 && readOnly) ? 0 : -1;
}

}  // namespace services
