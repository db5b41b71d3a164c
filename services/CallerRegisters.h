// What a host puts in SI, DI and BP before it calls an entry of the image: a
// Borland caller's values in the registers a callee must keep, so that any the
// image does not give back shows. TWDOS's entry call (twdos/PluginCalls.S),
// its check after the call, and the emulated host take them from here; the
// assembler takes the macros, C++ the constants.
#pragma once
#define TARN_CALLER_SI 0x5151
#define TARN_CALLER_DI 0xD1D1
#define TARN_CALLER_BP 0xB0B0

#ifndef __ASSEMBLER__
#include <stdint.h>

namespace services {

constexpr uint16_t kCallerSi = TARN_CALLER_SI;
constexpr uint16_t kCallerDi = TARN_CALLER_DI;
constexpr uint16_t kCallerBp = TARN_CALLER_BP;

}  // namespace services
#endif
