// The driver every stream makes for itself: the base step keeps ScreenState, then
// the operation is performed through the host, which renders it for the caller.
// Text goes out as in the base.
#pragma once
#include <stdint.h>
#include "terminal/TerminalDriver.h"

namespace terminal {

class HostTerminalDriver : public TerminalDriver {
public:
    // Takes the tracked cursor from the BIOS; colours and line count carry over.
    HostTerminalDriver();

    void clearScreen() override;
    void clearToEndOfLine() override;
    TW_REGISTER_ARGS void setForeground(int16_t colour) override;
    TW_REGISTER_ARGS void setBackground(int16_t colour) override;
    TW_REGISTER_ARGS void setAttribute(int16_t attribute) override;
    TW_REGISTER_ARGS void cursorUp(int16_t count) override;
    TW_REGISTER_ARGS void cursorDown(int16_t count) override;
    TW_REGISTER_ARGS void cursorLeft(int16_t count) override;
    TW_REGISTER_ARGS void cursorRight(int16_t count) override;
    TW_REGISTER_ARGS void gotoXY(int16_t column, int16_t row) override;
};

// The cursor of video page 0 (INT 10h function 03h), 1-based.
int16_t biosCursorColumn();
int16_t biosCursorRow();

}  // namespace terminal
