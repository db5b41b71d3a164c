// A PNG decoded to 8-bit RGB pixels (libpng), for tests that look at pictures
// cell by cell.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn::test {

struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;   // three bytes a pixel, row by row
    std::string error;               // why the file could not be decoded

    bool ok() const { return error.empty(); }
    // The pixel as 0xRRGGBB.
    std::uint32_t at(int x, int y) const;

    static PngPixels decode(const std::vector<std::uint8_t>& png);
    static PngPixels load(const std::filesystem::path& file);
};

}  // namespace tarn::test
