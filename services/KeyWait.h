// Which key ends wait_key_in: one of the keys it was given, a letter in
// either case; an empty set takes any key, so that the wait can end. And the
// keys it passed over first, which the call log shows.
#pragma once
#include <stdint.h>

#include "services/Characters.h"

namespace services {

template <typename Size>
bool waitTakesKey(uint8_t pressed, const char* keys, Size n) {
    if (n == 0) return true;
    const int16_t up = toUpper(pressed);
    for (Size i = 0; i < n; ++i)
        if (toUpper(static_cast<uint8_t>(keys[i])) == up) return true;
    return false;
}

// The keys a wait passed over before the one it took, for the call log's
// "skipped 'x' 'y'": of a caller who types on and on, the first kKept are
// kept and the others counted, "(and 5 more)".
class SkippedKeys {
public:
    static constexpr uint16_t kKept = 256;

    void add(uint8_t key) {
        if (kept_ < kKept) keys_[kept_++] = key;
        else ++more_;
    }
    bool empty() const { return kept_ == 0; }
    uint16_t kept() const { return kept_; }
    uint8_t key(uint16_t i) const { return keys_[i]; }
    uint32_t more() const { return more_; }

private:
    uint8_t keys_[kKept];
    uint16_t kept_ = 0;
    uint32_t more_ = 0;
};

}  // namespace services
