// The BIOS keyboard buffer: a ring of 16 words that holds 15 keys (one slot
// stays free to tell a full ring from an empty one).
#pragma once
#include <cstdint>
#include <vector>

namespace tarn {

class BiosKeyboard {
public:
    static constexpr std::size_t kSlots = 16;
    static constexpr std::size_t kCapacity = kSlots - 1;

    // Keys already waiting; those past the capacity do not fit and are dropped.
    void reset(const std::vector<std::uint16_t>& waiting);
    // INT 16h function 05h: false when the buffer is full (the key is lost).
    bool store(std::uint16_t key);
    const std::vector<std::uint16_t>& keys() const { return keys_; }

private:
    std::vector<std::uint16_t> keys_;
};

}  // namespace tarn
