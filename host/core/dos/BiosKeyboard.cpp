#include "host/core/dos/BiosKeyboard.h"

namespace tarn {

void BiosKeyboard::reset(const std::vector<std::uint16_t>& waiting) {
    keys_.clear();
    for (std::uint16_t key : waiting) store(key);
}

bool BiosKeyboard::store(std::uint16_t key) {
    if (keys_.size() >= kCapacity) return false;
    keys_.push_back(key);
    return true;
}

}  // namespace tarn
