// Measuring a string in host memory without reading further than needed.
#pragma once
#include <stdint.h>
#include "runtime/HostPtr.h"

namespace hostio {

// The length of the host string at p when it is at most limit characters, else
// limit + 1; never reads more than limit + 1 bytes. A null p has length 0.
uint16_t boundedHostLength(host::HostPtr p, uint16_t limit);

}  // namespace hostio
