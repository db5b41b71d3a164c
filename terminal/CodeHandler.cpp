#include "terminal/CodeHandler.h"

#include "terminal/SequenceBuffer.h"

namespace terminal {

CodeHandler::CodeHandler() : CodeHandler(nullptr, 0) {}

CodeHandler::CodeHandler(const uint8_t* startBytes, uint8_t startByteCount, Kind kind)
    : rejected_(0),
      complete_(1),
      enabled_(0),
      driver_(nullptr),
      buffer_(nullptr),
      startBytes_(startBytes),
      startByteCount_(startByteCount),
      kind_(kind) {}

CodeHandler::~CodeHandler() {
    if (buffer_ != nullptr) buffer_->flushToSink();
}

void CodeHandler::begin(char c) {
    if (buffer_ != nullptr) {
        // Normally empty; anything still held goes out raw before the new code.
        // Nothing held for the stream's own driver would write nothing: no call.
        if (buffer_->length() != 0 || !buffer_->sinkWritesAsBase()) buffer_->flushToSink();
        buffer_->holdFirst(c);
    }
    complete_ = 0;
    rejected_ = 0;
}

}  // namespace terminal
