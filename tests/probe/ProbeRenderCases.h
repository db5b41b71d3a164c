// The render probe's modes (tests/probe/ProbeRender.cpp), picked by the second word
// of the main entry; the third is the case's argument. The tests that drive it
// take the numbers from here.
#pragma once
#include <stdint.h>

namespace probe {

enum RenderMode : int16_t {
    kRenderThroughChain = 0,
    kReadOnly = 1,
    kShowTextFile = 2,
};


}  // namespace probe
