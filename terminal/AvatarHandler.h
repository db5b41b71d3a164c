// AVATAR/0 codes (FSC-0025): ^L clears the screen, ^Y repeats a character, and ^V
// introduces the attribute, blink, single-step cursor, clear-to-end-of-line and
// positioning codes. Any other ^V code is rejected and comes out as text.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "terminal/CodeHandler.h"

namespace terminal {

class AvatarHandler : public CodeHandler {
public:
    AvatarHandler();
    // Claims ^L (complete at once), ^V and ^Y, whatever the enabled flag says.
    TW_REGISTER_ARGS int16_t start(char c) override;
    TW_REGISTER_ARGS void feed(char c) override;

private:
    TW_REGISTER_ARGS void command(char c);
    // The character of a repeat code, times over.
    TW_REGISTER_ARGS __attribute__((noinline)) void repeat(char repeated, uint8_t times);
};

}  // namespace terminal
