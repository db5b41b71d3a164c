// The bytes the terminal engine gives a meaning to, by name.
#pragma once
#include <stdint.h>

namespace terminal {

enum ControlByte : uint8_t {
    kNul = 0x00,
    kCtrlA = 0x01,
    kCtrlB = 0x02,
    kCtrlC = 0x03,
    kCtrlD = 0x04,
    kCtrlE = 0x05,
    kCtrlF = 0x06,
    kBell = 0x07,          // ^G
    kBackspace = 0x08,     // ^H
    kTab = 0x09,           // ^I
    kLineFeed = 0x0A,
    kFormFeed = 0x0C,      // ^L
    kCarriageReturn = 0x0D,
    kCtrlV = 0x16,
    kCtrlY = 0x19,
    kEsc = 0x1B,
    kSpace = 0x20,         // the first printable byte
    kBackslash = 0x5C,
};

// A char as the byte value 0..255 it stands for.
inline uint8_t byteOf(char c) { return static_cast<uint8_t>(c); }

}  // namespace terminal
