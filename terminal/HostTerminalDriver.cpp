/*
 * Performs cursor moves and colour changes in two steps: the base class records the change in
 * ScreenState, then a host call sends it out. The relative moves depend on that order, since they
 * send the position read back from ScreenState. Construction seeds that record from the BIOS
 * cursor.
 */
#include "terminal/HostTerminalDriver.h"

#include "runtime/DosTypes.h"
#include "runtime/HostServices.h"
#include "terminal/ScreenState.h"

namespace terminal {

namespace {

constexpr int16_t kVideoInterrupt = 0x10;
constexpr uint8_t kReadCursorPosition = 0x03;
constexpr uint8_t kVideoPage = 0;

// INT 10h function 03h: DH row, DL column, both from 0.
host::Regs readBiosCursor() {
    host::Regs regs = {};
    regs.setAh(kReadCursorPosition);
    regs.setBh(kVideoPage);
    host::int86(kVideoInterrupt, &regs, &regs);
    return regs;
}

// Sends an absolute position, so the base step must run first or the old position would go out.
void sendPosition() {
    const ScreenState& screen = screenState();
    host::gotoxy_user(screen.column, screen.row);
}

}  // namespace

// The BIOS counts from 0, the tracked cursor from 1: DL 79 gives column 80.
int16_t biosCursorColumn() { return static_cast<int16_t>(readBiosCursor().dl() + 1); }

int16_t biosCursorRow() { return static_cast<int16_t>(readBiosCursor().dh() + 1); }

HostTerminalDriver::HostTerminalDriver() {
    const int16_t column = biosCursorColumn();
    const int16_t row = biosCursorRow();
    // The qualified call only records the position; the host cursor is already there.
    TerminalDriver::gotoXY(column, row);
}

void HostTerminalDriver::clearScreen() {
    // Homes the tracked cursor too, as the form feed below goes to the host without passing
    // through ScreenState.
    gotoXY(1, 1);
    host::printf_user("\f");
}

void HostTerminalDriver::clearToEndOfLine() { host::clreol_user(); }

void HostTerminalDriver::setForeground(int16_t colour) {
    TerminalDriver::setForeground(colour);
    // Background 1 with colour 14 gives 16 + 14 = 30.
    host::setcolor_user(static_cast<int16_t>((screenState().background * 16 + (colour & 15)) & 255));
}

void HostTerminalDriver::setBackground(int16_t colour) {
    TerminalDriver::setBackground(colour);
    // The mask keeps four background bits, blink included: colour 9 over foreground 7 gives 144 |
    // 7 = 151.
    host::setcolor_user(static_cast<int16_t>(((colour * 16) & 255) | screenState().foreground));
}

void HostTerminalDriver::setAttribute(int16_t attribute) {
    TerminalDriver::setAttribute(attribute);
    host::setcolor_user(attribute);
}

void HostTerminalDriver::cursorUp(int16_t count) {
    TerminalDriver::cursorUp(count);
    sendPosition();
}

void HostTerminalDriver::cursorDown(int16_t count) {
    TerminalDriver::cursorDown(count);
    sendPosition();
}

void HostTerminalDriver::cursorLeft(int16_t count) {
    TerminalDriver::cursorLeft(count);
    sendPosition();
}

void HostTerminalDriver::cursorRight(int16_t count) {
    TerminalDriver::cursorRight(count);
    sendPosition();
}

// The host is given the position as asked; ScreenState keeps it on the screen.
void HostTerminalDriver::gotoXY(int16_t column, int16_t row) {
    TerminalDriver::gotoXY(column, row);
    host::gotoxy_user(column, row);
}

}  // namespace terminal
