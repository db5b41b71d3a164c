/*
 * Counts bytes up to the NUL or one past limit: with limit 80, any longer string gives 81.
 */
#include "hostio/HostString.h"

namespace hostio {

uint16_t boundedHostLength(host::HostPtr p, uint16_t limit) {
    if (p.isNull()) return 0;
    uint16_t n = 0;
    while (n <= limit && host::peekByte(p, n) != 0) ++n;
    return n;
}

}  // namespace hostio
