// The twelve screen operations through which a stream and its code handlers act on
// the caller's screen. This base keeps ScreenState and sends text to the caller; the
// other operations only track the state (HostTerminalDriver performs them too).
// The operations are declared in slot order. There is no virtual destructor: the
// stream that makes a driver releases it by its own type.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "runtime/Heap.h"

namespace terminal {

class TerminalDriver : public runtime::HeapObject {
public:
    virtual void clearScreen();
    virtual void clearToEndOfLine();
    virtual void setForeground(int16_t colour);
    virtual void setBackground(int16_t colour);
    virtual void setAttribute(int16_t attribute);
    TW_REGISTER_ARGS virtual void putChar(char c);
    virtual void writeChars(const char* s, int16_t count);
    virtual void cursorUp(int16_t count);
    virtual void cursorDown(int16_t count);
    virtual void cursorLeft(int16_t count);
    virtual void cursorRight(int16_t count);
    virtual void gotoXY(int16_t column, int16_t row);
};

}  // namespace terminal
