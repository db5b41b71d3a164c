// The PC keyboard buffer, through BIOS INT 16h function 05h.
#pragma once
#include <stdint.h>

namespace hostio {

// Carriage return with scan code 0: the next reader of the keyboard sees Enter.
constexpr uint16_t kEnterKey = 0x000D;

// Stores a key word (scan code high byte, character low byte) in the keyboard
// buffer: 1 stored, 0 the buffer was full and the key is lost.
int16_t pushKey(uint16_t key);

}  // namespace hostio
