#include "terminal/TerminalDriver.h"


namespace terminal {

namespace {

int16_t limited(int16_t value, int16_t lowest, int16_t highest) {
    if (value < lowest) return lowest;
    if (value > highest) return highest;
    return value;
}

int16_t moved(int16_t position, int32_t by, int16_t highest) {
    const int32_t to = position + by;
    if (to < 1) return 1;
    if (to > highest) return highest;
    return static_cast<int16_t>(to);
}

// Moves the tracked cursor over one byte that the caller's terminal has been sent.
// Inline: it runs once a character.
__attribute__((always_inline)) inline void track(ScreenState& screen, uint8_t b) {
    if (b >= kSpace) {
        trackText(screen);   // every byte from the space up: the common case, first
    } else {
        switch (b) {
            case kCarriageReturn: screen.column = 1; break;
            case kLineFeed: ++screen.row; break;
            case kBackspace: if (screen.column > 1) --screen.column; break;
            case kBell: break;
            default: ++screen.column; break;
        }
        trackWrap(screen);
    }
    trackScroll(screen);
}

}  // namespace

void TerminalDriver::clearScreen() { gotoXY(1, 1); }

void TerminalDriver::clearToEndOfLine() {}

void TerminalDriver::setForeground(int16_t colour) { screenState().foreground = colour; }

void TerminalDriver::setBackground(int16_t colour) { screenState().background = colour; }

void TerminalDriver::setAttribute(int16_t attribute) {
    ScreenState& screen = screenState();
    screen.background = static_cast<int16_t>(attribute >> 4);
    screen.foreground = static_cast<int16_t>(attribute & 15);
}

// As writeChars(&c, 1), without the loop: one character is the common case. The
// cursor is tracked before the host is called, which the host cannot tell, so
// that the character need not be kept across the call.
void TerminalDriver::putChar(char c) {
    ScreenState& screen = screenState();
    track(screen, byteOf(c));
    host::putc_user(c);
}

void TerminalDriver::writeChars(const char* s, int16_t count) {
    ScreenState& screen = screenState();
    for (int16_t i = 0; i < count; ++i) {
        host::putc_user(s[i]);
        track(screen, byteOf(s[i]));
    }
}

// A relative move stays on the screen whichever way the count points: the sum is
// taken in full width so that a huge count cannot wrap around 16 bits.
void TerminalDriver::cursorUp(int16_t count) {
    ScreenState& screen = screenState();
    screen.row = moved(screen.row, -static_cast<int32_t>(count), screen.screenRows);
}

void TerminalDriver::cursorDown(int16_t count) {
    ScreenState& screen = screenState();
    screen.row = moved(screen.row, count, screen.screenRows);
}

void TerminalDriver::cursorLeft(int16_t count) {
    ScreenState& screen = screenState();
    screen.column = moved(screen.column, -static_cast<int32_t>(count), screen.screenColumns);
}

void TerminalDriver::cursorRight(int16_t count) {
    ScreenState& screen = screenState();
    screen.column = moved(screen.column, count, screen.screenColumns);
}

void TerminalDriver::gotoXY(int16_t column, int16_t row) {
    ScreenState& screen = screenState();
    screen.column = limited(column, 1, screen.screenColumns);
    screen.row = limited(row, 1, screen.screenRows);
}

}  // namespace terminal
