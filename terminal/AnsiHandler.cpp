#include "terminal/AnsiHandler.h"

#include "runtime/HostServices.h"
#include "terminal/AnsiParameters.h"
#include "terminal/ControlBytes.h"
#include "terminal/ScreenState.h"
#include "terminal/SequenceBuffer.h"
#include "terminal/TerminalDriver.h"

namespace terminal {

namespace {

// Private-parameter marks (as in ESC [ ? 7 h): skipped, not collected.
constexpr char kPrivateMark = '?';
constexpr char kEqualsMark = '=';
// ESC, "[", then the parameter text.
constexpr uint16_t kParameterOffset = 2;

// Final characters (ECMA-48 8.3).
enum AnsiFinal : char {
    kCursorUp = 'A',              // CUU
    kCursorDown = 'B',            // CUD
    kCursorForward = 'C',         // CUF
    kCursorBackward = 'D',        // CUB
    kCursorPosition = 'H',        // CUP
    kPosition = 'f',              // HVP
    kEraseDisplay = 'J',          // ED
    kEraseLine = 'K',             // EL
    kGraphicRendition = 'm',      // SGR
    kDeviceStatusReport = 'n',    // DSR
    kSaveCursor = 's',
    kRestoreCursor = 'u',
};

// Select Graphic Rendition parameters.
enum Rendition : int16_t {
    kReset = 0,
    kBright = 1,
    kBrightOff = 2,
    kUnderline = 4,     // shown as blue
    kBlink = 5,
    kReverse = 7,
    kConcealed = 8,
    kForegroundFirst = 30,
    kForegroundLast = 37,
    kBackgroundFirst = 40,
    kBackgroundLast = 47,
};

constexpr int16_t kResetAttribute = 7;   // light grey on black
constexpr int16_t kBrightBit = 8;        // of the foreground
constexpr int16_t kBlinkBit = 8;         // of the background
constexpr int16_t kColourBits = 7;       // a colour without its bright bit
constexpr int16_t kUnderlineColour = 1;

const char kStatusReplyFormat[] = "\x1b[%d;%dR";
// ESC [ -32768 ; -32768 R and the NUL fit.
constexpr uint16_t kStatusReplySize = 24;

}  // namespace

// The bytes start() can claim.
constexpr uint8_t kAnsiHandlerStartBytes[] = {kEsc};

AnsiHandler::AnsiHandler() : CodeHandler(kAnsiHandlerStartBytes, sizeof kAnsiHandlerStartBytes, kAnsiKind) {}

int16_t AnsiHandler::start(char c) {
    if (isEnabled() == 0 || byteOf(c) != kEsc) return 0;
    begin(c);
    return 1;
}

void AnsiHandler::feed(char c) {
    SequenceBuffer& held = *buffer();
    if (held.length() == 1) {
        // Only the claimed byte is held (ESC, or what stands first after an overflow).
        held.appendByte(c);
        if (c != kIntroducer) markRejected();
        return;
    }
    if (c == kSeparator) return held.appendByte(c);
    // The host call keeps nothing of ours in registers: the buffer is looked up
    // again after it.
    if (host::isdigit(byteOf(c)) != 0) return buffer()->appendByte(c);
    takeNonDigit(c);
}

void AnsiHandler::takeNonDigit(char c) {
    if (c == kPrivateMark || c == kEqualsMark) return;
    finish(c);
}

// The final character: consumed whether or not it has an action.
void AnsiHandler::finish(char final) {
    SequenceBuffer& held = *buffer();
    held.appendByte(static_cast<char>(kNul));
    int16_t parameters[kMaxAnsiParameters];
    int16_t n = 0;
    // Right after an overflow the buffer may hold less than ESC "[" and the NUL.
    if (held.length() > kParameterOffset) n = parseAnsiParameters(parameters, held.data() + kParameterOffset);
    perform(final, parameters, n);
    markComplete();
}

void AnsiHandler::perform(char final, const int16_t* p, int16_t n) {
    // A count or position of 0, or a missing one, means 1.
    const int16_t k = (n == 1 && p[0] != 0) ? p[0] : 1;
    const int16_t a = (n >= 1 && p[0] != 0) ? p[0] : 1;
    const int16_t b = (n == 2 && p[1] != 0) ? p[1] : 1;
    TerminalDriver& out = *driver();
    ScreenState& screen = screenState();
    switch (final) {
        case kCursorUp: out.cursorUp(k); break;
        case kCursorDown: out.cursorDown(k); break;
        case kCursorForward: out.cursorRight(k); break;
        case kCursorBackward: out.cursorLeft(k); break;
        case kCursorPosition: out.gotoXY(b, a); break;
        case kPosition: out.gotoXY(b, a); break;
        case kEraseDisplay: out.clearScreen(); break;
        case kEraseLine: out.clearToEndOfLine(); break;
        case kGraphicRendition: setColours(p, n); break;
        case kDeviceStatusReport: {
            char reply[kStatusReplySize];
            host::sprintf(reply, kStatusReplyFormat, a, b);
            out.writeChars(reply, static_cast<int16_t>(host::strlen(reply)));
            break;
        }
        case kSaveCursor: screen.savedColumn = screen.column; screen.savedRow = screen.row; break;
        case kRestoreCursor: out.gotoXY(screen.savedColumn, screen.savedRow); break;
        default: break;
    }
}

// Each step reads the colours as the previous steps left them.
void AnsiHandler::setColours(const int16_t* p, int16_t n) {
    TerminalDriver& out = *driver();
    const ScreenState& screen = screenState();
    for (int16_t i = 0; i < n; ++i) {
        const int16_t q = p[i];
        if (q >= kForegroundFirst && q <= kForegroundLast) {
            out.setForeground(static_cast<int16_t>(AnsiColourMap[q - kForegroundFirst] | (screen.foreground & kBrightBit)));
        } else if (q >= kBackgroundFirst && q <= kBackgroundLast) {
            out.setBackground(static_cast<int16_t>(AnsiColourMap[q - kBackgroundFirst] | (screen.background & kBlinkBit)));
        } else {
            switch (q) {
                case kReset: out.setAttribute(kResetAttribute); break;
                case kBright: out.setForeground(static_cast<int16_t>(screen.foreground | kBrightBit)); break;
                case kBrightOff: out.setForeground(static_cast<int16_t>(screen.foreground & kColourBits)); break;
                case kUnderline: out.setForeground(kUnderlineColour); break;
                case kBlink: out.setBackground(static_cast<int16_t>(screen.background | kBlinkBit)); break;
                case kReverse: {
                    const int16_t foreground = screen.foreground;
                    out.setForeground(screen.background);
                    out.setBackground(foreground);
                    break;
                }
                case kConcealed: out.setForeground(screen.background); break;
                default: break;
            }
        }
    }
}

}  // namespace terminal
