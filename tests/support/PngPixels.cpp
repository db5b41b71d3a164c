/*
 * Decodes a PNG with libpng's simplified API and looks up single pixels in the result; failures
 * come back in the error text, not as exceptions.
 */
#include "tests/support/PngPixels.h"

#include <png.h>

#include <fstream>
#include <iterator>

namespace tarn::test {

namespace {

constexpr int kBytesPerPixel = 3;

}  // namespace

std::uint32_t PngPixels::at(int x, int y) const {
    // Unchecked, so x and y must lie inside the picture. At width 10, pixel (2, 1) starts at (10 +
    // 2) * 3 = 36.
    const std::size_t offset = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * kBytesPerPixel;
    return static_cast<std::uint32_t>(rgb[offset]) << 16 | static_cast<std::uint32_t>(rgb[offset + 1]) << 8 |
           rgb[offset + 2];
}

PngPixels PngPixels::decode(const std::vector<std::uint8_t>& png) {
    PngPixels pixels;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        pixels.error = png.empty() ? "no bytes" : image.message;
        return pixels;
    }
    // Has to be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    // Stride 0 means rows without padding, which at() relies on.
    if (!png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) {
        pixels.error = image.message;
        pixels.rgb.clear();
        return pixels;
    }
    // Set only on success, so a failed decode stays 0 by 0.
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    return pixels;
}

PngPixels PngPixels::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        PngPixels pixels;
        pixels.error = "cannot read " + file.string();
        return pixels;
    }
    return decode(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace tarn::test
