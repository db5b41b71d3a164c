// Backslash colour codes: a backslash and two characters naming the colour, either
// H or L and a colour letter, or two hexadecimal digits giving the whole attribute.
// A doubled backslash writes one backslash. Anything else is rejected and comes out
// as text.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "terminal/CodeHandler.h"

namespace terminal {

class BackslashCodeHandler : public CodeHandler {
public:
    BackslashCodeHandler();
    // Claims the backslash, whatever the enabled flag says.
    TW_REGISTER_ARGS int16_t start(char c) override;
    TW_REGISTER_ARGS void feed(char c) override;
};

// The value of two hexadecimal digit characters, the first the high one.
int16_t hexPairValue(char high, char low);

}  // namespace terminal
