#include "host/core/caller/KeySource.h"

namespace tarn {

std::optional<std::uint16_t> ScriptedKeys::waitKey(std::size_t outputSent, std::string& why) {
    if (next_ >= keys_.size()) {
        why = "the key script has run out";
        return std::nullopt;
    }
    const KeyPress& key = keys_[next_];
    if (key.afterOutputBytes > outputSent) {
        why = "the next scripted key comes after " + std::to_string(key.afterOutputBytes) +
              " bytes of output, but only " + std::to_string(outputSent) + " were sent before the wait";
        return std::nullopt;
    }
    ++next_;
    return key.code;
}

std::optional<std::uint16_t> ScriptedKeys::pollKey(std::size_t outputSent) {
    if (next_ >= keys_.size() || keys_[next_].afterOutputBytes > outputSent) return std::nullopt;
    return keys_[next_++].code;
}

std::vector<std::uint16_t> ScriptedKeys::takeUnread() {
    std::vector<std::uint16_t> unread;
    for (; next_ < keys_.size(); ++next_) unread.push_back(keys_[next_].code);
    return unread;
}

}  // namespace tarn
