// The fixed-size byte buffer in which a stream's code handlers collect the bytes of
// the code in progress. It never grows: an overflowing byte first sends what is held
// to the sink as plain text.
#pragma once
#include <stdint.h>
#include "runtime/CallingConvention.h"
#include "runtime/Heap.h"

namespace terminal {

class TerminalDriver;

constexpr uint16_t kSequenceCapacity = 128;

class SequenceBuffer : public runtime::HeapObject {
public:
    // Without memory for the storage the capacity is 0 (see appendByte).
    explicit SequenceBuffer(uint16_t capacity);
    ~SequenceBuffer();
    SequenceBuffer(const SequenceBuffer&) = delete;
    SequenceBuffer& operator=(const SequenceBuffer&) = delete;

    bool hasStorage() const { return data_ != nullptr; }
    uint16_t capacity() const { return capacity_; }
    uint16_t length() const { return length_; }
    char* data() { return data_; }
    const char* data() const { return data_; }
    // Byte i of the bytes held; the caller keeps i below length().
    uint8_t byteAt(uint16_t i) const { return static_cast<uint8_t>(data_[i]); }

    TerminalDriver* sink() const { return sink_; }
    // writesAsBase: the sink's putChar and writeChars are TerminalDriver's own,
    // so that writing nothing to it does nothing and text may be written to it
    // with putTextChar.
    void setSink(TerminalDriver* sink, bool writesAsBase = false) {
        sink_ = sink;
        sinkWritesAsBase_ = writesAsBase;
    }
    bool sinkWritesAsBase() const { return sinkWritesAsBase_; }

    // A full buffer is flushed to the sink first. A buffer without storage hands
    // the byte straight to the sink, so that it is not lost.
    TW_REGISTER_ARGS void appendByte(char b) {
        // Inline for the common case, a byte that fits; a buffer without storage
        // has capacity 0 and always takes the other way.
        if (length_ < capacity_) data_[length_++] = b;
        else appendToFull(b);
    }
    // Writes what is held to the sink (nothing too, but for a sink that writes
    // as the base does) and empties the buffer; without a sink the bytes drop.
    TW_REGISTER_ARGS void flushToSink();
    // appendByte when nothing is held (as after flushToSink), in fewer steps:
    // b is then the one byte held.
    void holdFirst(char b) {
        if (capacity_ > 0) {
            data_[0] = b;
            length_ = 1;
        } else {
            appendToFull(b);
        }
    }
    // The count held, for a loop that appends bytes itself (host::readDigits)
    // into data() while the count is below capacity().
    uint16_t& heldCount() { return length_; }
    // Forgets what is held without writing it.
    void empty() { length_ = 0; }

private:
    // appendByte when the byte does not fit: flushed first, or straight to the sink.
    TW_REGISTER_ARGS void appendToFull(char b);

    char* data_;
    uint16_t capacity_;
    uint16_t length_;
    TerminalDriver* sink_;
    bool sinkWritesAsBase_;
};

}  // namespace terminal
