// The base of the code handlers in a stream's chain. A handler claims the first
// character of one of its codes in start(), is fed the following ones, and ends the
// code by setting complete (its effect done through the driver) or rejected (the
// stream then replays the collected bytes to the handlers below it).
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "runtime/Heap.h"

namespace terminal {

class OutputStream;
class SequenceBuffer;
class TerminalDriver;

class CodeHandler : public runtime::HeapObject {
public:
    // A handler that may claim any byte.
    CodeHandler();
    // Writes the bytes of an unfinished code through the driver as plain text.
    virtual ~CodeHandler();
    CodeHandler(const CodeHandler&) = delete;
    CodeHandler& operator=(const CodeHandler&) = delete;

    // Offered a character while the stream is not in a code: nonzero claims it.
    TW_REGISTER_ARGS virtual int16_t start(char c) = 0;
    // Each further character of the claimed code.
    TW_REGISTER_ARGS virtual void feed(char c) = 0;

    // Which of the stream's own notations a handler is, so that the stream can
    // take the common bytes of its codes without the virtual calls.
    enum Kind : uint8_t { kOtherKind = 0, kAnsiKind = 1 };
    Kind kind() const { return kind_; }

    int16_t isRejected() const { return rejected_; }
    int16_t isComplete() const { return complete_; }
    int16_t isEnabled() const { return enabled_; }
    TerminalDriver* driver() const { return driver_; }
    SequenceBuffer* buffer() const { return buffer_; }

protected:
    // A handler whose start() claims none but these bytes, so that the stream
    // can pass every other one by without asking it (the list must outlive it).
    CodeHandler(const uint8_t* startBytes, uint8_t startByteCount, Kind kind = kOtherKind);

    // The first step of every claim: the buffer then holds c alone.
    TW_REGISTER_ARGS void begin(char c);
    void markComplete() { complete_ = 1; }
    void markRejected() { rejected_ = 1; }

private:
    friend class OutputStream;

    int16_t rejected_;
    int16_t complete_;   // a handler that never started reads as complete
    int16_t enabled_;
    TerminalDriver* driver_;
    SequenceBuffer* buffer_;
    const uint8_t* startBytes_;   // null: any byte
    uint8_t startByteCount_;
    Kind kind_;
};

}  // namespace terminal
