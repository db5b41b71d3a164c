// ANSI control sequences ESC "[" parameters final (ECMA-48): cursor movement and
// positioning, clearing, colours, saving and restoring the cursor, and the device
// status report. ESC followed by anything but "[" is rejected and comes out as text.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "terminal/CodeHandler.h"

namespace terminal {

class AnsiHandler : public CodeHandler {
public:
    AnsiHandler();
    // Claims ESC while enabled.
    TW_REGISTER_ARGS int16_t start(char c) override;
    TW_REGISTER_ARGS void feed(char c) override;

private:
    // Ends the code at its final character and acts on it; out of line, so
    // that the bytes before it need no room for the parameters.
    TW_REGISTER_ARGS __attribute__((noinline)) void finish(char final);
    TW_REGISTER_ARGS void perform(char final, const int16_t* p, int16_t n);
    TW_REGISTER_ARGS void setColours(const int16_t* p, int16_t n);
};

}  // namespace terminal
