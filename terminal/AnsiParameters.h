// The parameters of an ANSI control sequence (ECMA-48 section 5.4) and the map from
// ANSI colour numbers to PC text colours.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"

namespace terminal {

constexpr int16_t kMaxAnsiParameters = 20;

// ANSI black, red, green, yellow, blue, magenta, cyan, white as PC text colours.
constexpr int16_t AnsiColourMap[8] = {
    0,   // black
    4,   // red
    2,   // green
    6,   // yellow: brown
    1,   // blue
    5,   // magenta
    3,   // cyan
    7,   // white: light grey
};

// Splits the NUL-terminated parameter text (what follows ESC "[", changed in place by
// the host's strtok) at ";" into at most kMaxAnsiParameters integers and returns how
// many it found. Empty parameters count only at the start: "1;;3" gives 1 and 3,
// ";5" gives 0 and 5.
TW_REGISTER_ARGS int16_t parseAnsiParameters(int16_t* parameters, char* text);

}  // namespace terminal
