#include "terminal/OutputStream.h"

#include "terminal/CodeHandler.h"
#include "terminal/SequenceBuffer.h"

namespace terminal {

static_assert(__has_trivial_destructor(HostTerminalDriver), "the stream releases its driver without a destructor");

namespace {
template <typename A, typename B> struct SameType { static constexpr bool value = false; };
template <typename A> struct SameType<A, A> { static constexpr bool value = true; };
}  // namespace

// The stream's own driver is known to write text as the base does: the display
// writes text for it with putTextChar, and its buffer skips writing nothing to
// it. A member that HostTerminalDriver overrode would be
// of its own class.
static_assert(SameType<decltype(&HostTerminalDriver::putChar), decltype(&TerminalDriver::putChar)>::value,
              "HostTerminalDriver writes a character as the base does");
static_assert(SameType<decltype(&HostTerminalDriver::writeChars), decltype(&TerminalDriver::writeChars)>::value,
              "HostTerminalDriver writes text as the base does");

OutputStream::OutputStream()
    : handlers_(),
      driver_(nullptr),
      ownedDriver_(nullptr),
      buffer_(nullptr),
      inSequence_(0),
      activeIndex_(0),
      searchLimit_(0),
      handlerCount_(0),
      claimable_(),
      lastClaimant_() {
    buffer_ = new SequenceBuffer(kSequenceCapacity);
    if (buffer_ != nullptr && !buffer_->hasStorage()) {
        delete buffer_;
        buffer_ = nullptr;
    }
    ownedDriver_ = new HostTerminalDriver;
    if (ownedDriver_ == nullptr) ownedDriver_ = new (fallbackDriver_) HostTerminalDriver;
    setDriver(ownedDriver_);
}

OutputStream::~OutputStream() {
    if (static_cast<void*>(ownedDriver_) != static_cast<void*>(fallbackDriver_)) runtime::heapRelease(ownedDriver_);
    delete buffer_;
}

void OutputStream::registerHandler(CodeHandler& h) {
    if (handlerCount_ >= kHandlerSlots) return;
    // Handlers collect their codes in the buffer; without one they cannot work.
    if (buffer_ == nullptr) return;
    handlers_[handlerCount_] = &h;
    const uint8_t claimant = static_cast<uint8_t>(handlerCount_ + 1);
    if (h.startBytes_ == nullptr) {
        for (uint16_t i = 0; i < kClaimableBytes; ++i) claimable_[i] = 0xFF;
        for (uint16_t b = 0; b < 256; ++b) lastClaimant_[b] = claimant;
    }
    for (uint8_t i = 0; i < h.startByteCount_; ++i) {
        const uint8_t b = h.startBytes_[i];
        claimable_[b >> 3] = static_cast<uint8_t>(claimable_[b >> 3] | (1u << (b & 7)));
        lastClaimant_[b] = claimant;
    }
    h.driver_ = driver_;
    h.buffer_ = buffer_;
    h.enabled_ = 1;
    ++handlerCount_;
    searchLimit_ = handlerCount_;
}

void OutputStream::setHandlerEnabled(CodeHandler& h, int16_t value) {
    for (int16_t i = 0; i < handlerCount_; ++i) {
        if (handlers_[i] == &h) h.enabled_ = value;
    }
}

void OutputStream::removeHandler(CodeHandler& h) {
    for (int16_t i = 0; i < handlerCount_; ++i) {
        if (handlers_[i] != &h) continue;
        if (inSequence_ != 0) {
            // The code in progress belongs to h: its bytes go out as text. A code of
            // a later handler keeps going with that handler in its new slot.
            if (i == activeIndex_) flush(1);
            else if (i < activeIndex_) --activeIndex_;
        }
        for (int16_t j = i; j + 1 < handlerCount_; ++j) handlers_[j] = handlers_[j + 1];
        --handlerCount_;
        handlers_[handlerCount_] = nullptr;
        searchLimit_ = handlerCount_;
        // Out of the chain, h must not flush the stream's buffer when it is destroyed;
        // registered in another slot too, it still works there and keeps both.
        if (!isRegistered(h)) {
            h.buffer_ = nullptr;
            h.driver_ = nullptr;
        }
        return;
    }
}

bool OutputStream::isRegistered(const CodeHandler& h) const {
    for (int16_t i = 0; i < handlerCount_; ++i)
        if (handlers_[i] == &h) return true;
    return false;
}

void OutputStream::setDriver(TerminalDriver* d) {
    driver_ = d != nullptr ? d : ownedDriver_;
    // The stream's own driver is a HostTerminalDriver, which writes text as the
    // base does; its handlers share the buffer and the driver, and may ask.
    if (buffer_ != nullptr) buffer_->setSink(driver_, driver_ == static_cast<TerminalDriver*>(ownedDriver_));
    for (int16_t i = 0; i < handlerCount_; ++i) handlers_[i]->driver_ = driver_;
}

// Inline here, as it runs for each character of a code.
__attribute__((always_inline)) inline OutputStream::DispatchResult OutputStream::feedActive(char c) {
    CodeHandler* active = handlers_[activeIndex_];
    active->feed(c);
    if (active->rejected_ != 0) {
        inSequence_ = 0;
        return kReplay;
    }
    if (active->complete_ != 0) {
        inSequence_ = 0;
        return kDone;
    }
    return kContinue;
}

void OutputStream::writeChar(char c) {
    DispatchResult r;
    if (inSequence_ != 0) {
        r = feedActive(c);
    } else if (!mayBeClaimed(static_cast<uint8_t>(c))) {
        writeStraight(c);
        return;
    } else {
        r = offer(c);
    }
    if (r == kContinue) return;
    if (r == kDone) {
        emptyBuffer();
        return;
    }
    replay();
}

void OutputStream::endAnsiParameters(char c) {
    CodeHandler* active = handlers_[activeIndex_];
    static_cast<AnsiHandler*>(active)->takeNonDigit(c);
    // As after feed: a final ends the code; takeNonDigit never rejects.
    if (active->complete_ != 0) {
        inSequence_ = 0;
        emptyBuffer();
    }
}

void OutputStream::writeString(const char* s) {
    if (s == nullptr) return;
    for (; *s != 0; ++s) writeChar(*s);
}

void OutputStream::flush(int16_t writePending) {
    if (inSequence_ != 0 && writePending != 0 && buffer_ != nullptr && buffer_->length() > 0)
        driver_->writeChars(buffer_->data(), static_cast<int16_t>(buffer_->length()));
    emptyBuffer();
    inSequence_ = 0;
}

OutputStream::DispatchResult OutputStream::dispatchChar(char c) { return inSequence_ != 0 ? feedActive(c) : offer(c); }

OutputStream::DispatchResult OutputStream::offer(char c) {
    int16_t first = static_cast<int16_t>(lastClaimant_[static_cast<uint8_t>(c)] - 1);
    if (first >= searchLimit_) first = static_cast<int16_t>(searchLimit_ - 1);
    for (int16_t i = first; i >= 0; --i) {
        CodeHandler* candidate = handlers_[i];
        if (candidate->start(c) == 0) continue;
        activeIndex_ = i;
        if (candidate->complete_ != 0) {
            emptyBuffer();   // a one-character code, finished at once
            return kDone;
        }
        inSequence_ = 1;
        return kContinue;
    }
    driver_->putChar(c);
    return kDone;
}

// Re-offers the rejected bytes: the first to the handlers below the one that
// rejected, the rest to the whole chain, so that the first byte of the working copy
// is always the first byte of the code being examined. Each rejection narrows the
// search below the rejecting handler, and each finished byte shortens the copy, so
// the loop ends; at worst the first byte goes to the driver as text.
//
// When the loop ends, the search is widened to the whole chain again: every byte of
// the copy has then been written or taken into a code, so the next character is a
// new one that every handler may claim. (If a lower handler is still in its code,
// the limit is not consulted until that code ends, and a rejection of it narrows the
// search below that handler anew.) Widening any earlier could offer the first byte
// back to the handler that has just rejected it.
void OutputStream::replay() {
    char pending[kReplayCapacity];
    uint16_t n = buffer_->length();
    if (n > kReplayCapacity) n = kReplayCapacity;
    for (uint16_t k = 0; k < n; ++k) pending[k] = buffer_->data()[k];
    searchLimit_ = activeIndex_;
    emptyBuffer();
    uint16_t i = 0;
    while (i < n) {
        const DispatchResult r = dispatchChar(pending[i]);
        if (r == kReplay) {
            emptyBuffer();
            searchLimit_ = activeIndex_;
            i = 0;
        } else if (r == kDone) {
            const uint16_t rest = static_cast<uint16_t>(n - i - 1);
            if (rest > 0) {
                for (uint16_t k = 0; k < rest; ++k) pending[k] = pending[i + 1 + k];
                searchLimit_ = handlerCount_;
            }
            n = rest;
            i = 0;
            emptyBuffer();
        } else {
            ++i;
        }
    }
    searchLimit_ = handlerCount_;
}

}  // namespace terminal
