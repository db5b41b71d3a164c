// The one way prompt text and display files reach the caller's screen. Each
// character is offered to a chain of code handlers, the last registered first; a
// character nobody claims goes to the driver's putChar. When a handler rejects the
// bytes it collected, they are replayed to the handlers below it and finally to the
// driver, so that no byte is lost.
#pragma once
#include <stdint.h>
#include "runtime/BitString.h"
#include "runtime/CallingConvention.h"
#include "runtime/Heap.h"
#include "terminal/AnsiHandler.h"
#include "terminal/HostTerminalDriver.h"
#include "terminal/SequenceBuffer.h"

namespace terminal {

class CodeHandler;

class OutputStream : public runtime::HeapObject {
public:
    static constexpr int16_t kHandlerSlots = 20;

    // Makes the shared SequenceBuffer and its own HostTerminalDriver. Without memory
    // for the buffer the stream takes no handlers and writes every character as
    // text; without memory for the driver it makes it in its own storage instead.
    OutputStream();
    // Releases the driver and the buffer. The handlers must be gone already.
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Adds h at the end of the chain; past 20 handlers nothing happens.
    void registerHandler(CodeHandler& h);
    void setHandlerEnabled(CodeHandler& h, int16_t value);
    // Takes h out of the chain; the handlers after it move down one slot.
    void removeHandler(CodeHandler& h);
    // d becomes the driver of the stream, its buffer and its handlers; a null d
    // means the stream's own driver again, so driver() is never null.
    void setDriver(TerminalDriver* d);

    TW_REGISTER_ARGS void writeChar(char c);
    // True when c would go straight to a driver that is the stream's own (a
    // HostTerminalDriver, whose putChar is the base's): the display loop then
    // writes it with putTextChar and skips the call.
    bool goesStraightToOwnDriver(char c) const { return takesTextInline() && !mayBeClaimed(static_cast<uint8_t>(c)); }
    // True when no code is in progress and the driver is the stream's own: a
    // byte no handler may claim (its bit clear in claimableBytes) then goes
    // straight to that driver, so a loop may write it with putTextChar.
    bool takesTextInline() const {
        return inSequence_ == 0 && driver_ == static_cast<const TerminalDriver*>(ownedDriver_);
    }
    // One bit a byte value (bit b % 8 of byte b / 8): set when some handler
    // registered may claim the byte.
    const uint8_t* claimableBytes() const { return claimable_; }
    // Whether the code in progress is an ANSI handler's: a loop may then read
    // its introducer and parameters into the buffer itself (host::readDigits)
    // and hand the byte that ends the parameters to endAnsiParameters.
    bool inAnsiCode() const { return inSequence_ != 0 && handlers_[activeIndex_]->kind() == CodeHandler::kAnsiKind; }
    // Hands that code, past its introducer, the byte that ended its
    // parameters, one that is no separator and that isdigit did not call a
    // digit, as writeChar would.
    void endAnsiParameters(char c);
    SequenceBuffer* sequenceBufferForAppend() { return buffer_; }
    void writeString(const char* s);
    // Ends the code in progress; its bytes are written as text when writePending
    // is nonzero and dropped otherwise.
    void flush(int16_t writePending);

    TerminalDriver* driver() const { return driver_; }
    int16_t inSequence() const { return inSequence_; }
    int16_t handlerCount() const { return handlerCount_; }
    const SequenceBuffer* sequenceBuffer() const { return buffer_; }

private:
    enum DispatchResult : int16_t {
        kContinue = 0,   // taken into a code that is still open
        kReplay = 1,     // the active handler rejected what it collected
        kDone = 2,       // finished a code, or went to the driver
    };
    // Replay works on a copy of the buffer in this fixed local array.
    static constexpr uint16_t kReplayCapacity = 256;
    // One bit a byte value: set when some handler registered may claim it.
    static constexpr uint16_t kClaimableBytes = 256 / 8;

    bool mayBeClaimed(uint8_t b) const { return runtime::bitIsSet(claimable_, b); }
    // Most characters start no code: straight to the driver, as offer would send
    // them after asking every handler. The buffer needs no emptying then: every
    // write that leaves the stream in no code leaves it empty.
    bool goesStraight(char c) const { return inSequence_ == 0 && !mayBeClaimed(static_cast<uint8_t>(c)); }
    __attribute__((always_inline)) void writeStraight(char c) { driver_->putChar(c); }

    bool isRegistered(const CodeHandler& h) const;
    DispatchResult dispatchChar(char c);
    // The two halves of dispatchChar: a character of the code in progress, and
    // one offered to the handlers (or the driver) when no code is.
    DispatchResult feedActive(char c);
    TW_REGISTER_ARGS DispatchResult offer(char c);
    void replay();
    // Inline, as it runs once a character.
    __attribute__((always_inline)) void emptyBuffer() {
        if (buffer_ != nullptr) buffer_->empty();
    }

    CodeHandler* handlers_[kHandlerSlots];
    TerminalDriver* driver_;
    HostTerminalDriver* ownedDriver_;
    SequenceBuffer* buffer_;
    int16_t inSequence_;
    int16_t activeIndex_;    // kept after the code ends
    int16_t searchLimit_;    // new characters go to handlers searchLimit_-1 .. 0
    int16_t handlerCount_;
    // The bytes that some handler may claim (never fewer: a removed handler's stay).
    uint8_t claimable_[kClaimableBytes];
    // For each byte, one more than the slot of the last handler registered
    // that may claim it (0: none): offer asks no handler above that slot, as
    // none there claims the byte. Never lower than that (a removal leaves it).
    uint8_t lastClaimant_[256];
    // Where the driver is made when the heap has no room for it.
    alignas(HostTerminalDriver) unsigned char fallbackDriver_[sizeof(HostTerminalDriver)];
};

}  // namespace terminal
