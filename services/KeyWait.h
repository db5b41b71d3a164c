// Which key ends wait_key_in: one of the keys it was given, a letter in
// either case; an empty set takes any key, so that the wait can end.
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

}  // namespace services
