// The host's formatted printing (printf_user, sprintf): %d %i %u %x %X %c %s
// %ld %li %lu %lx %lX %%, with the flags - + space # 0, a width and a
// precision (digits or *), as the stand-in host's Formatter takes them. The
// host's int is 16 bits: %d takes one word, %ld a long. Anything else is
// printed as written and takes no value, so a format never makes the host
// write through a pointer.
#pragma once
#include <stdint.h>

#include "twdos/ServiceCall.h"
#include "twdos/Text.h"

namespace twdos {

// Formats the string format with the call's values into out, showing each
// value taken as an argument of the call's log line.
void formatValues(ServiceCall& call, const char* format, uint16_t formatLength, Text& out);

}  // namespace twdos
