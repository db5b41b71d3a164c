// ANSI control sequences ESC "[" parameters final (ECMA-48): cursor movement and
// positioning, clearing, colours, saving and restoring the cursor, and the device
// status report. ESC followed by anything but "[" is rejected and comes out as text.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "terminal/CodeHandler.h"
#include "terminal/SequenceBuffer.h"

namespace terminal {

// Of the ANSI kind: the stream takes the bytes of its parameters itself, and a
// class derived from it must take them as it does.
class AnsiHandler : public CodeHandler {
public:
    AnsiHandler();
    // Claims ESC while enabled.
    TW_REGISTER_ARGS int16_t start(char c) override;
    TW_REGISTER_ARGS void feed(char c) override;

    // The code's second byte is the introducer (any other is rejected); past
    // it the code collects parameters (its buffer holds more than the claimed
    // byte): a separator and what isdigit calls a digit are held, and any
    // other byte is for takeNonDigit.
    static constexpr char kIntroducer = '[';
    static constexpr char kSeparator = ';';
    // A byte of the parameters that is no separator and that isdigit did not
    // call a digit: a private mark is skipped, anything else is the final.
    TW_REGISTER_ARGS void takeNonDigit(char c);

private:
    // Ends the code at its final character and acts on it; out of line, so
    // that the bytes before it need no room for the parameters.
    TW_REGISTER_ARGS __attribute__((noinline)) void finish(char final);
    TW_REGISTER_ARGS void perform(char final, const int16_t* p, int16_t n);
    TW_REGISTER_ARGS void setColours(const int16_t* p, int16_t n);
};

}  // namespace terminal
