// The twelve screen operations through which a stream and its code handlers act on
// the caller's screen. This base keeps ScreenState and sends text to the caller; the
// other operations only track the state (HostTerminalDriver performs them too).
// The operations are declared in slot order. There is no virtual destructor: the
// stream that makes a driver releases it by its own type.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "runtime/Heap.h"
#include "runtime/HostServices.h"
#include "terminal/ControlBytes.h"
#include "terminal/ScreenState.h"

namespace terminal {

class TerminalDriver : public runtime::HeapObject {
public:
    virtual void clearScreen();
    virtual void clearToEndOfLine();
    TW_REGISTER_ARGS virtual void setForeground(int16_t colour);
    TW_REGISTER_ARGS virtual void setBackground(int16_t colour);
    TW_REGISTER_ARGS virtual void setAttribute(int16_t attribute);
    TW_REGISTER_ARGS virtual void putChar(char c);
    TW_REGISTER_ARGS virtual void writeChars(const char* s, int16_t count);
    TW_REGISTER_ARGS virtual void cursorUp(int16_t count);
    TW_REGISTER_ARGS virtual void cursorDown(int16_t count);
    TW_REGISTER_ARGS virtual void cursorLeft(int16_t count);
    TW_REGISTER_ARGS virtual void cursorRight(int16_t count);
    TW_REGISTER_ARGS virtual void gotoXY(int16_t column, int16_t row);
};

// A character written in the last column wraps at once; the wrap counts a line.
__attribute__((always_inline)) inline void trackWrap(ScreenState& screen) {
    if (screen.column > screen.screenColumns) {
        screen.column = 1;
        ++screen.row;
        ++screen.lineCount;
    }
}

// Moves the tracked cursor over one byte from the space up that the caller's
// terminal has been sent: one column on, then the wrap.
__attribute__((always_inline)) inline void trackText(ScreenState& screen) {
    ++screen.column;
    trackWrap(screen);
}

// Below the bottom row the screen scrolls, which counts a line as well.
__attribute__((always_inline)) inline void trackScroll(ScreenState& screen) {
    if (screen.row > screen.screenRows) {
        --screen.row;
        ++screen.lineCount;
    }
}

// TerminalDriver::putChar of a byte from the space up, inline for the display
// loop when the driver is known to be one whose putChar is the base's.
__attribute__((always_inline)) inline void putTextChar(char c) {
    ScreenState& screen = screenState();
    trackText(screen);
    trackScroll(screen);
    host::putc_user(c);
}

}  // namespace terminal
