// Pictures of the caller's screen: the cells of the host's screen model, drawn
// by libansilove, decoded again and looked at pixel by pixel. Also the lines the
// screen model keeps when they scroll off its top, which the session picture shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/caller/CallerTerminal.h"
#include "host/picture/ScreenPicture.h"
#include "tests/support/PngPixels.h"

namespace tarn::test {
namespace {

// The PC's 16 colours (CGA/VGA text mode), in attribute order.
constexpr std::uint32_t kPcColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kLowerHalfBlock = 0xDC;
constexpr std::uint8_t kLeftHalfBlock = 0xDD;
constexpr std::uint8_t kRightHalfBlock = 0xDE;
constexpr std::uint8_t kUpperHalfBlock = 0xDF;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBlinkBit = 0x80;

constexpr int kWidth = ScreenPicture::kCellWidth;
constexpr int kHeight = ScreenPicture::kCellHeight;
// The PC's 8 x 16 font splits its half blocks unevenly: 7 pixel rows above, 9 below.
constexpr int kHalfBlockSplit = 7;

// Which part of a cell a glyph fills with the foreground colour.
bool isForeground(std::uint8_t glyph, int x, int y) {
    switch (glyph) {
        case kFullBlock: return true;
        case kLowerHalfBlock: return y >= kHalfBlockSplit;
        case kUpperHalfBlock: return y < kHalfBlockSplit;
        case kLeftHalfBlock: return x < kWidth / 2;
        case kRightHalfBlock: return x >= kWidth / 2;
        default: return false;   // a blank
    }
}

// The first pixel of the cell (column and row from 1) that differs from what
// the glyph in that attribute must look like, or an empty string.
std::string cellMismatch(const PngPixels& picture, int column, int row, std::uint8_t glyph, std::uint8_t attribute) {
    const std::uint32_t foreground = kPcColours[attribute & 0x0F];
    const std::uint32_t background = kPcColours[(attribute >> 4) & 0x07];
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t expected = isForeground(glyph, x, y) ? foreground : background;
            const std::uint32_t actual = picture.at((column - 1) * kWidth + x, (row - 1) * kHeight + y);
            if (actual != expected) {
                char text[96];
                std::snprintf(text, sizeof text, "cell %d,%d pixel %d,%d is %06x, not %06x", column, row, x, y,
                              actual, expected);
                return text;
            }
        }
    }
    return {};
}

PngPixels pictureOf(const std::vector<ScreenRow>& rows) {
    const Picture picture = ScreenPicture::draw(rows);
    EXPECT_TRUE(picture.ok()) << picture.error;
    PngPixels pixels = PngPixels::decode(picture.png);
    EXPECT_TRUE(pixels.ok()) << pixels.error;
    return pixels;
}

struct CellCase {
    const char* name;
    std::uint8_t glyph;
    std::uint8_t attribute;
};

// Every foreground on a full block, every background on a blank, blink, and
// the half blocks that art draws with.
std::vector<CellCase> cellCases() {
    std::vector<CellCase> cases;
    for (std::uint8_t foreground = 0; foreground < 16; ++foreground)
        cases.push_back({"foreground on a full block", kFullBlock, foreground});
    for (std::uint8_t background = 0; background < 8; ++background)
        cases.push_back({"background on a blank", kBlank, static_cast<std::uint8_t>(background << 4 | 0x0F)});
    // Blink (bit 7) is drawn as its visible phase: the background stays dark.
    cases.push_back({"blinking blank keeps a dark background", kBlank, 0x1E | kBlinkBit});
    cases.push_back({"blinking full block shows its foreground", kFullBlock, 0x4B | kBlinkBit});
    cases.push_back({"blinking black blank stays black", kBlank, 0x07 | kBlinkBit});
    cases.push_back({"lower half block", kLowerHalfBlock, 0x1E});
    cases.push_back({"upper half block", kUpperHalfBlock, 0x2C});
    cases.push_back({"left half block", kLeftHalfBlock, 0x3D});
    cases.push_back({"right half block", kRightHalfBlock, 0x69});
    return cases;
}

TEST(HostScreenPicture, CellsOfTheScreenModelShowTheirGlyphInThePcColours) {
    // Each case on the caller's screen as the host puts it there: its colour
    // operation, then the character.
    const std::vector<CellCase> cases = cellCases();
    CallerTerminal terminal;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        terminal.gotoXY(static_cast<int>(i % kScreenColumns) + 1, static_cast<int>(i / kScreenColumns) * 2 + 3);
        terminal.setColour(cases[i].attribute);
        terminal.send(std::string(1, static_cast<char>(cases[i].glyph)));
    }
    const PngPixels picture = pictureOf(terminal.screenRows());
    ASSERT_EQ(picture.width, CallerTerminal::kColumns * kWidth);
    ASSERT_EQ(picture.height, CallerTerminal::kRows * kHeight);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int column = static_cast<int>(i % kScreenColumns) + 1;
        const int row = static_cast<int>(i / kScreenColumns) * 2 + 3;
        const ScreenCell cell = terminal.cellAt(column, row);
        EXPECT_EQ(cell.character, cases[i].glyph) << cases[i].name;
        EXPECT_EQ(cell.attribute, cases[i].attribute) << cases[i].name;
        EXPECT_EQ(cellMismatch(picture, column, row, cases[i].glyph, cases[i].attribute), "")
            << cases[i].name << " in attribute " << std::hex << int(cases[i].attribute);
    }
    // Cells nothing was written to: light grey on black, blank.
    EXPECT_EQ(cellMismatch(picture, 80, 25, kBlank, 0x07), "");
}

TEST(HostScreenPicture, ALetterIsDrawnInBothColoursOfItsCell) {
    CallerTerminal terminal;
    terminal.setColour(0x1E);
    terminal.send("A");
    const PngPixels picture = pictureOf(terminal.screenRows());
    int foreground = 0, background = 0, other = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t pixel = picture.at(x, y);
            if (pixel == kPcColours[0x0E]) ++foreground;
            else if (pixel == kPcColours[0x01]) ++background;
            else ++other;
        }
    }
    EXPECT_GT(foreground, 10);
    EXPECT_GT(background, foreground);
    EXPECT_EQ(other, 0);
}

TEST(HostScreenPicture, PictureSizeFollowsTheRows) {
    const struct {
        std::size_t rows;
        int height;
    } cases[] = {{1, 16}, {25, 400}, {26, 416}, {2025, 32400}};
    for (const auto& c : cases) {
        const PngPixels picture = pictureOf(std::vector<ScreenRow>(c.rows));
        EXPECT_EQ(picture.width, 640) << c.rows;
        EXPECT_EQ(picture.height, c.height) << c.rows;
    }
    const Picture none = ScreenPicture::draw({});
    EXPECT_FALSE(none.ok());
    EXPECT_TRUE(none.png.empty());
}

std::string rowText(const ScreenRow& row) {
    std::string text;
    for (const ScreenCell& cell : row) text += static_cast<char>(cell.character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(HostScreenPicture, LinesScrolledOffTheTopAreKeptWithTheirColours) {
    CallerTerminal terminal;
    for (int line = 1; line <= 30; ++line) {
        terminal.setColour(static_cast<std::uint8_t>(line & 0x7F));
        terminal.send("line " + std::to_string(line) + "\n");
    }
    // 30 new lines on 25 rows: lines 1 to 6 went over the top.
    const std::vector<ScreenRow> scrolledOff = terminal.scrolledOff();
    ASSERT_EQ(scrolledOff.size(), 6u);
    EXPECT_EQ(terminal.scrolledOffLeftOut(), 0u);
    for (int line = 1; line <= 6; ++line) {
        const ScreenRow& row = scrolledOff[static_cast<std::size_t>(line - 1)];
        EXPECT_EQ(rowText(row), "line " + std::to_string(line));
        EXPECT_EQ(row[0].attribute, line);
    }
    EXPECT_EQ(rowText(terminal.screenRows()[0]), "line 7");

    // The whole session: 31 rows, the first line sent at the top, in its colour.
    const std::vector<ScreenRow> sheet = ScreenPicture::session(
        scrolledOff, terminal.screenRows());
    ASSERT_EQ(sheet.size(), 31u);
    EXPECT_EQ(rowText(sheet[0]), "line 1");
    EXPECT_EQ(rowText(sheet[29]), "line 30");
    const PngPixels picture = pictureOf(sheet);
    EXPECT_EQ(picture.height, 31 * kHeight);
    // 'l' of "line 1" in blue on black: some pixel of the first cell is blue.
    bool blue = false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) blue = blue || picture.at(x, y) == kPcColours[1];
    EXPECT_TRUE(blue);
}

TEST(HostScreenPicture, OnlyTheLastScrolledOffLinesAreKept) {
    // Fewer, exactly as many and more lines than are kept, some of them sent
    // after the lines were first read.
    const std::size_t kept = CallerTerminal::kScrolledOffKept;
    const std::size_t counts[] = {kept - 1, kept, kept + 1, kept + 50, 2 * kept + 7};
    for (const std::size_t scrolled : counts) {
        CallerTerminal terminal;
        const std::size_t lines = scrolled + CallerTerminal::kRows - 1;
        std::string text;
        for (std::size_t line = 1; line <= lines; ++line) {
            text += std::to_string(line) + "\n";
            if (line == lines / 2) {
                terminal.send(text);
                text.clear();
                (void)terminal.scrolledOff();
            }
        }
        terminal.send(text);
        const std::vector<ScreenRow> scrolledOff = terminal.scrolledOff();
        const std::size_t leftOut = scrolled > kept ? scrolled - kept : 0;
        ASSERT_EQ(scrolledOff.size(), scrolled - leftOut) << scrolled;
        EXPECT_EQ(terminal.scrolledOffLeftOut(), leftOut) << scrolled;
        for (std::size_t i = 0; i < scrolledOff.size(); ++i)
            ASSERT_EQ(rowText(scrolledOff[i]), std::to_string(leftOut + i + 1)) << scrolled << " at " << i;
        EXPECT_EQ(rowText(terminal.screenRows()[0]), std::to_string(scrolled + 1)) << scrolled;
    }
}

TEST(HostScreenPicture, ClearingTheScreenScrollsNothingOff) {
    CallerTerminal terminal;
    terminal.send("one\ntwo\n");
    terminal.clearScreen();
    terminal.send("three");
    EXPECT_TRUE(terminal.scrolledOff().empty());
    EXPECT_EQ(rowText(terminal.screenRows()[0]), "three");
}

}  // namespace
}  // namespace tarn::test
