// The PC's colour order against ANSI's, for the hosts that render the
// plug-in's colours as SGR sequences: the stand-in host's caller terminal and
// TWDOS.EXE (built freestanding, so this header takes nothing but <stdint.h>).
#pragma once
#include <stdint.h>

namespace tarn_colours {

// PC colour order (blue = 1, red = 4) to ANSI colour order (red = 1, blue = 4); the
// mapping is its own inverse.
inline constexpr uint8_t kPcToAnsi[8] = {
    0,  // black
    4,  // blue
    2,  // green
    6,  // cyan
    1,  // red
    5,  // magenta
    3,  // brown / yellow
    7,  // light grey / white
};

}  // namespace tarn_colours
