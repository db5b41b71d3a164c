#include "host/picture/ScreenPicture.h"

#include <ansilove.h>

#include "host/picture/AnsiloveLibrary.h"

namespace tarn {

namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBitsPerGlyphRow = 8;   // the font's own width; 9 would widen line-drawing glyphs

}  // namespace

Picture ScreenPicture::draw(const std::vector<ScreenRow>& rows) {
    Picture picture;
    if (rows.empty()) {
        picture.error = "there is no row to draw";
        return picture;
    }
    // The binary screen: a character byte and an attribute byte per cell, row
    // by row, as in the PC's text-mode memory. Blink is not drawn (see the header).
    std::vector<std::uint8_t> screen;
    screen.reserve(rows.size() * kScreenColumns * 2);
    for (const ScreenRow& row : rows) {
        for (const ScreenCell& cell : row) {
            screen.push_back(cell.character);
            screen.push_back(static_cast<std::uint8_t>(cell.attribute & ~kBlinkBit));
        }
    }

    std::string unloaded;
    const AnsiloveLibrary* ansilove = AnsiloveLibrary::get(unloaded);
    if (ansilove == nullptr) {
        picture.error = "no picture can be drawn: " + unloaded;
        return picture;
    }
    ansilove_ctx context{};
    ansilove_options options{};
    if (ansilove->init(&context, &options) != 0) {
        picture.error = "libansilove could not start";
        return picture;
    }
    // ansilove_clean releases a buffer that ansilove_loadfile mapped; this one
    // is ours, so the context gets its unmapped value back before the clean.
    std::uint8_t* const unmapped = context.buffer;
    context.buffer = screen.data();
    context.length = screen.size();
    options.columns = kScreenColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = kBitsPerGlyphRow;
    options.icecolors = false;
    if (ansilove->binary(&context, &options) != 0) {
        const char* why = ansilove->error(&context);
        picture.error = std::string("libansilove could not draw the screen: ") + (why ? why : "no reason given");
    } else if (context.png.buffer == nullptr || context.png.length <= 0) {
        picture.error = "libansilove drew an empty picture";
    } else {
        picture.png.assign(context.png.buffer, context.png.buffer + context.png.length);
    }
    context.buffer = unmapped;
    ansilove->clean(&context);
    return picture;
}

std::vector<ScreenRow> ScreenPicture::session(const std::vector<ScreenRow>& scrolledOff,
                                              const std::vector<ScreenRow>& screen) {
    std::vector<ScreenRow> sheet;
    sheet.reserve(scrolledOff.size() + screen.size());
    sheet.insert(sheet.end(), scrolledOff.begin(), scrolledOff.end());
    sheet.insert(sheet.end(), screen.begin(), screen.end());
    return sheet;
}

}  // namespace tarn
