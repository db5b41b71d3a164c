// One cell of the caller's screen as the PC's text mode holds it: a character
// of code page 437 and its colour attribute (foreground in bits 0-3, background
// in bits 4-6, blink in bit 7).
#pragma once
#include <array>
#include <cstdint>

namespace tarn {

struct ScreenCell {
    static constexpr std::uint8_t kBlank = ' ';
    static constexpr std::uint8_t kLightGreyOnBlack = 0x07;

    std::uint8_t character = kBlank;
    std::uint8_t attribute = kLightGreyOnBlack;

    bool operator==(const ScreenCell& other) const {
        return character == other.character && attribute == other.attribute;
    }
    bool operator!=(const ScreenCell& other) const { return !(*this == other); }
};

constexpr int kScreenColumns = 80;
using ScreenRow = std::array<ScreenCell, kScreenColumns>;

}  // namespace tarn
