// What the drivers believe about the caller's screen: cursor, colours, size and the
// lines text has advanced. One instance for the whole plug-in, shared by every
// driver and stream; it keeps its values for as long as the plug-in stays loaded.
#pragma once
#include <stdint.h>

namespace terminal {

struct ScreenState {
    int16_t column;          // 1 = leftmost
    int16_t row;             // 1 = top
    int16_t foreground;      // 0..15, bit 3 bright
    int16_t background;      // 0..15, bit 3 the attribute's blink bit
    int16_t screenRows;
    int16_t screenColumns;
    // Lines wrapped or scrolled, counted up by every write of the drivers (modulo
    // 2^16) and never set back: a reader takes how far it moved, as the
    // display's page count does.
    uint16_t lineCount;
    int16_t savedColumn;     // the ANSI save-cursor code's position
    int16_t savedRow;
};

constexpr ScreenState kInitialScreenState = {1, 1, 7, 0, 25, 80, 0, 1, 1};

// Plain data with a constant initial value, so it needs no start-up code.
extern ScreenState theScreenState;

inline ScreenState& screenState() { return theScreenState; }

}  // namespace terminal
