#include "terminal/AvatarHandler.h"

#include "terminal/ControlBytes.h"
#include "terminal/ScreenState.h"
#include "terminal/SequenceBuffer.h"
#include "terminal/TerminalDriver.h"

namespace terminal {

namespace {

// The byte after ^V.
enum AvatarCommand : uint8_t {
    kSetAttribute = kCtrlA,       // ^V ^A attribute
    kBlinkOn = kCtrlB,            // ^V ^B
    kUp = kCtrlC,                 // ^V ^C
    kDown = kCtrlD,               // ^V ^D
    kLeft = kCtrlE,               // ^V ^E
    kRight = kCtrlF,              // ^V ^F
    kClearToEndOfLine = kBell,    // ^V ^G
    kGoto = kBackspace,           // ^V ^H row column
};

constexpr int16_t kClearScreenAttribute = 3;   // cyan on black
constexpr int16_t kBlinkBit = 8;               // of the background
constexpr uint8_t kAttributeWithoutBlink = 0x7F;

}  // namespace

// The bytes start() can claim.
constexpr uint8_t kAvatarHandlerStartBytes[] = {kFormFeed, kCtrlV, kCtrlY};

AvatarHandler::AvatarHandler() : CodeHandler(kAvatarHandlerStartBytes, sizeof kAvatarHandlerStartBytes) {}

int16_t AvatarHandler::start(char c) {
    const uint8_t b = byteOf(c);
    if (b == kFormFeed) {
        driver()->setAttribute(kClearScreenAttribute);
        driver()->clearScreen();
        begin(c);
        markComplete();
        return 1;
    }
    if (b != kCtrlV && b != kCtrlY) return 0;
    begin(c);
    return 1;
}

// One state a line: the bytes held so far (their count and what they are) and what
// the next byte does.
void AvatarHandler::feed(char c) {
    SequenceBuffer& held = *buffer();
    const uint16_t length = held.length();
    const uint8_t first = length >= 1 ? held.byteAt(0) : uint8_t{kNul};
    const uint8_t second = length >= 2 ? held.byteAt(1) : uint8_t{kNul};
    TerminalDriver& out = *driver();

    if (length == 1 && first == kCtrlV) return command(c);
    if (length == 1 && first == kCtrlY) return held.appendByte(c);   // the character to repeat
    if (length == 2 && first == kCtrlV && second == kSetAttribute) {
        out.setAttribute(static_cast<int16_t>(byteOf(c) & kAttributeWithoutBlink));
        return markComplete();
    }
    if (length == 2 && first == kCtrlY) {
        repeat(static_cast<char>(second), byteOf(c));
        return markComplete();
    }
    if (length == 2 && first == kCtrlV && second == kGoto) return held.appendByte(c);   // the row
    if (length == 3 && first == kCtrlV && second == kGoto) {
        // The row byte is signed and the column byte unsigned: a row of 128 or more
        // lands on row 1, a column of 128 or more on the last column.
        const int16_t row = static_cast<int8_t>(held.byteAt(2));
        out.gotoXY(byteOf(c), row);
        return markComplete();
    }
    held.appendByte(c);
    markRejected();
}

// Out of feed, as its host calls keep nothing of ours in registers.
void AvatarHandler::repeat(char repeated, uint8_t times) {
    // Text for a driver that writes it as the base does goes out inline.
    if (byteOf(repeated) >= kSpace && buffer()->sinkWritesAsBase()) {
        for (; times > 0; --times) putTextChar(repeated);
    } else {
        TerminalDriver& out = *driver();
        for (; times > 0; --times) out.putChar(repeated);
    }
}

void AvatarHandler::command(char c) {
    TerminalDriver& out = *driver();
    switch (byteOf(c)) {
        case kSetAttribute: return buffer()->appendByte(c);
        case kBlinkOn: out.setBackground(static_cast<int16_t>(screenState().background | kBlinkBit)); break;
        case kUp: out.cursorUp(1); break;
        case kDown: out.cursorDown(1); break;
        case kLeft: out.cursorLeft(1); break;
        case kRight: out.cursorRight(1); break;
        case kClearToEndOfLine: out.clearToEndOfLine(); break;
        case kGoto: return buffer()->appendByte(c);
        default:
            buffer()->appendByte(c);
            return markRejected();
    }
    markComplete();
}

}  // namespace terminal
