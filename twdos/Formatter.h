// The host's formatted printing (printf_user, sprintf) in TWDOS: the formatter
// both hosts share (services/Formatter.h) over the call's values, each value
// taken shown as an argument of the call's log line.
#pragma once
#include <stdint.h>

#include "twdos/ServiceCall.h"
#include "twdos/Text.h"

namespace twdos {

// Formats the string format with the call's values into out, showing each
// value taken as an argument of the call's log line.
void formatValues(ServiceCall& call, ServiceCall::Values values, const char* format, uint16_t formatLength,
                  Text& out);

}  // namespace twdos
