#include "terminal/BackslashCodeHandler.h"

#include "runtime/HostServices.h"
#include "terminal/ControlBytes.h"
#include "terminal/SequenceBuffer.h"
#include "terminal/TerminalDriver.h"

namespace terminal {

namespace {

constexpr char kLowIntensity = 'L';
constexpr char kHighIntensity = 'H';
constexpr int16_t kHighIntensityBit = 8;
// Hexadecimal letter A is worth 10: 'A' - 55.
constexpr int16_t kHexLetterBase = 'A' - 10;

struct ColourLetter {
    char letter;
    int16_t colour;
};

// No letter for black or dark grey.
constexpr ColourLetter kColourLetters[] = {
    {'B', 1},   // blue
    {'G', 2},   // green
    {'C', 3},   // cyan
    {'R', 4},   // red
    {'P', 5},   // purple (magenta)
    {'Y', 6},   // yellow (brown)
    {'W', 7},   // white (light grey)
};

// The colour number of an upper-case letter, or -1.
int16_t colourOf(int16_t letter) {
    for (const ColourLetter& entry : kColourLetters) {
        if (entry.letter == letter) return entry.colour;
    }
    return -1;
}

int16_t hexDigitValue(char d) {
    if (host::isdigit(byteOf(d)) != 0) return static_cast<int16_t>(d - '0');
    return static_cast<int16_t>(host::toupper(byteOf(d)) - kHexLetterBase);
}

}  // namespace

int16_t hexPairValue(char high, char low) {
    const int16_t value = hexDigitValue(high);
    return static_cast<int16_t>(value * 16 + hexDigitValue(low));
}

// The bytes start() can claim.
constexpr uint8_t kBackslashCodeHandlerStartBytes[] = {kBackslash};

BackslashCodeHandler::BackslashCodeHandler() : CodeHandler(kBackslashCodeHandlerStartBytes, sizeof kBackslashCodeHandlerStartBytes) {}

int16_t BackslashCodeHandler::start(char c) {
    if (byteOf(c) != kBackslash) return 0;
    begin(c);
    return 1;
}

void BackslashCodeHandler::feed(char c) {
    SequenceBuffer& held = *buffer();
    const uint16_t length = held.length();
    if (length == 1) {
        if (byteOf(c) == kBackslash) {
            driver()->putChar(c);
            return markComplete();
        }
        return held.appendByte(c);
    }
    if (length != 2) return held.appendByte(c);

    const char x = static_cast<char>(held.byteAt(1));
    const int16_t intensity = host::toupper(byteOf(x));
    if (intensity == kHighIntensity || intensity == kLowIntensity) {
        const int16_t colour = colourOf(host::toupper(byteOf(c)));
        if (colour < 0) {
            held.appendByte(c);
            return markRejected();
        }
        driver()->setAttribute(static_cast<int16_t>(intensity == kHighIntensity ? colour + kHighIntensityBit : colour));
        return markComplete();
    }
    if (host::isxdigit(byteOf(x)) != 0 && host::isxdigit(byteOf(c)) != 0) {
        // The first digit gives the background (bit 7 blinks), the second the foreground.
        driver()->setAttribute(hexPairValue(x, c));
        return markComplete();
    }
    held.appendByte(c);
    markRejected();
}

}  // namespace terminal
