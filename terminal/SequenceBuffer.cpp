#include "terminal/SequenceBuffer.h"

#include "terminal/TerminalDriver.h"

namespace terminal {

SequenceBuffer::SequenceBuffer(uint16_t capacity)
    : data_(static_cast<char*>(runtime::heapAllocate(capacity))),
      capacity_(data_ != nullptr ? capacity : 0),
      length_(0),
      sink_(nullptr),
      sinkWritesAsBase_(false) {}

SequenceBuffer::~SequenceBuffer() {
    if (data_ != nullptr) runtime::heapRelease(data_);
}

void SequenceBuffer::appendToFull(char b) {
    if (data_ == nullptr) {
        if (sink_ != nullptr) sink_->writeChars(&b, 1);
        return;
    }
    flushToSink();
    data_[length_] = b;
    ++length_;
}

void SequenceBuffer::flushToSink() {
    // Nothing held (as before a code begins, the common case) would write
    // nothing to a sink that writes as the base does.
    if (length_ == 0 && sinkWritesAsBase_) return;
    if (sink_ != nullptr) sink_->writeChars(data_, static_cast<int16_t>(length_));
    length_ = 0;
}

}  // namespace terminal
