// Pictures of the caller's screen: rows of cells (character and attribute)
// drawn by libansilove from its binary-screen input, in the PC's code page 437
// font (8 x 16 pixels a cell) and its 16 colours, as a PNG. The cells are the
// host's screen model as they are, so nothing reads escape codes a second time.
//
// Bit 7 of an attribute is blink on the caller's terminal (the host sends it as
// SGR 5), not a bright background: a picture shows a blinking cell as it stands
// in its visible phase, on its normal dark background.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/caller/ScreenCell.h"

namespace tarn {

struct Picture {
    std::vector<std::uint8_t> png;   // the PNG file's bytes
    std::string error;               // why there is none
    bool ok() const { return error.empty(); }
};

class ScreenPicture {
public:
    static constexpr int kCellWidth = 8;
    static constexpr int kCellHeight = 16;

    static Picture draw(const std::vector<ScreenRow>& rows);

    // Everything the caller received: the lines that scrolled off the top,
    // then the screen, as one tall sheet of rows.
    static std::vector<ScreenRow> session(const std::vector<ScreenRow>& scrolledOff,
                                          const std::vector<ScreenRow>& screen);
};

}  // namespace tarn
