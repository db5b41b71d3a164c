#include "host/core/caller/CallerTerminal.h"

#include <algorithm>

#include "toolbase/Cp437.h"
#include "services/CallerSequences.h"

namespace tarn {

namespace {

constexpr std::uint8_t kBrightBit = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kForegroundColour = 0x07;
constexpr std::uint8_t kBackgroundColour = 0x70;
constexpr std::uint8_t kBlue = 0x01;
constexpr std::uint8_t kEscapeGlyph = 0x1B;
constexpr int kTabWidth = 8;

using tarn_colours::kPcToAnsi;

// A count of a cursor move: none or 0 means 1.
int countOf(const CallerSequence& s) { return s.count > 0 && s.values[0] > 0 ? s.values[0] : 1; }
// Parameter i (from 0) of a position: none or 0 means 1.
int positionOf(const CallerSequence& s, int i) { return s.count > i && s.values[i] > 0 ? s.values[i] : 1; }

}  // namespace

CallerTerminal::CallerTerminal(int column, int row)
    : column_(std::clamp(column, 1, kColumns)), row_(std::clamp(row, 1, kRows)) {}

void CallerTerminal::send(std::string_view bytes) {
    transcript_.append(bytes);
    reader_.feed(crLf_.carry(bytes), *this);
}

void CallerTerminal::character(std::uint8_t byte) {
    switch (callerByteOf(byte)) {
        case CallerByte::Glyph: draw(byte); break;
        case CallerByte::Ignored:
        case CallerByte::Bell:
        case CallerByte::Escape: break;   // the reader never hands on ESC
        case CallerByte::Backspace: column_ = std::max(column_ - 1, 1); break;
        case CallerByte::Tab: column_ = std::min((column_ - 1) / kTabWidth * kTabWidth + kTabWidth + 1, kColumns); break;
        case CallerByte::LineFeed: lineFeed(); break;
        case CallerByte::CarriageReturn: column_ = 1; break;
    }
}

void CallerTerminal::loneEscape() { draw(kEscapeGlyph); }

void CallerTerminal::brokenSequence(std::string_view) {}

void CallerTerminal::sequence(const CallerSequence& s) {
    switch (callerCodeOf(s)) {
        case CallerCode::CursorUp: row_ = std::max(row_ - countOf(s), 1); break;
        case CallerCode::CursorDown: row_ = std::min(row_ + countOf(s), kRows); break;
        case CallerCode::CursorForward: column_ = std::min(column_ + countOf(s), kColumns); break;
        case CallerCode::CursorBack: column_ = std::max(column_ - countOf(s), 1); break;
        case CallerCode::CursorPosition:
            row_ = std::min(positionOf(s, 0), kRows);
            column_ = std::min(positionOf(s, 1), kColumns);
            break;
        case CallerCode::EraseInDisplay: {
            const int how = s.count > 0 ? s.values[0] : 0;
            for (int row = 1; row <= kRows; ++row) {
                if (how == 2 || (how == 0 && row > row_) || (how == 1 && row < row_)) erase(row, 1, kColumns);
            }
            if (how == 0) erase(row_, column_, kColumns);
            if (how == 1) erase(row_, 1, column_);
            if (how == 2) column_ = row_ = 1;
            break;
        }
        case CallerCode::EraseInLine: {
            const int how = s.count > 0 ? s.values[0] : 0;
            erase(row_, how == 0 ? column_ : 1, how == 1 ? column_ : kColumns);
            break;
        }
        case CallerCode::SelectGraphic: selectGraphic(s); break;
        case CallerCode::SaveCursor:
            savedColumn_ = column_;
            savedRow_ = row_;
            break;
        case CallerCode::RestoreCursor:
            column_ = savedColumn_;
            row_ = savedRow_;
            break;
        case CallerCode::LineWrapOn: lineWrap_ = true; break;
        case CallerCode::LineWrapOff: lineWrap_ = false; break;
        case CallerCode::StatusReport:
        case CallerCode::NotInTable: break;
    }
}

// ANSI.SYS keeps one PC attribute and changes it parameter by parameter; an
// SGR without parameters is SGR 0.
void CallerTerminal::selectGraphic(const CallerSequence& s) {
    if (s.count == 0) attribute_ = ScreenCell::kLightGreyOnBlack;
    for (int i = 0; i < s.count; ++i) {
        const int p = s.values[i];
        std::uint8_t a = attribute_;
        if (p == 0) a = ScreenCell::kLightGreyOnBlack;
        else if (p == 1) a |= kBrightBit;
        else if (p == 4) a = static_cast<std::uint8_t>((a & ~kForegroundColour) | kBlue);
        else if (p == 5) a |= kBlinkBit;
        else if (p == 7) a = static_cast<std::uint8_t>((a & (kBrightBit | kBlinkBit)) | ((a & kForegroundColour) << 4) | ((a & kBackgroundColour) >> 4));
        else if (p == 8) a = static_cast<std::uint8_t>((a & (kBackgroundColour | kBlinkBit)) | ((a & kBackgroundColour) >> 4));
        else if (p >= 30 && p <= 37) a = static_cast<std::uint8_t>((a & ~kForegroundColour) | kPcToAnsi[p - 30]);
        else if (p >= 40 && p <= 47) a = static_cast<std::uint8_t>((a & ~kBackgroundColour) | (kPcToAnsi[p - 40] << 4));
        attribute_ = a;
    }
}

// The cursor moves on at once: a glyph in column 80 puts it in column 1 of the
// next row (the PC BIOS's teletype output), unless line wrap is off.
void CallerTerminal::draw(std::uint8_t glyph) {
    cells_[row_ - 1][column_ - 1] = ScreenCell{glyph, attribute_};
    if (column_ < kColumns) {
        ++column_;
    } else if (lineWrap_) {
        column_ = 1;
        lineFeed();
    }
}

void CallerTerminal::lineFeed() {
    if (row_ < kRows) {
        ++row_;
        return;
    }
    keepScrolledOff(cells_[0]);
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    erase(kRows, 1, kColumns);
}

void CallerTerminal::erase(int row, int first, int last) {
    for (int column = first; column <= last; ++column) cells_[row - 1][column - 1] = ScreenCell{ScreenCell::kBlank, attribute_};
}

std::string CallerTerminal::gotoSequence(int column, int row) {
    char sequence[services::kSequenceBytes];
    return std::string(sequence, services::gotoSequence(column, row, sequence));
}

std::string CallerTerminal::colourSequence(std::uint8_t attribute) {
    char sequence[services::kSequenceBytes];
    return std::string(sequence, services::colourSequence(attribute, sequence));
}

void CallerTerminal::gotoXY(int column, int row) { send(gotoSequence(column, row)); }
void CallerTerminal::setColour(std::uint8_t attribute) { send(colourSequence(attribute)); }
void CallerTerminal::clearToEndOfLine() { send(services::kClearToEndOfLine); }
void CallerTerminal::clearScreen() { send(services::kClearScreenHome); }

std::vector<std::string> CallerTerminal::screenLines() const {
    std::vector<std::string> lines;
    for (const ScreenRow& row : cells_) {
        std::string line;
        for (const ScreenCell& cell : row) Cp437::appendUtf8(line, Cp437::toUnicode(cell.character));
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

ScreenCell CallerTerminal::cellAt(int column, int row) const {
    if (column < 1 || column > kColumns || row < 1 || row > kRows) return ScreenCell{};
    return cells_[row - 1][column - 1];
}

char32_t CallerTerminal::characterAt(int column, int row) const { return Cp437::toUnicode(cellAt(column, row).character); }
std::uint8_t CallerTerminal::attributeAt(int column, int row) const { return cellAt(column, row).attribute; }

std::vector<ScreenRow> CallerTerminal::screenRows() const { return std::vector<ScreenRow>(cells_.begin(), cells_.end()); }

void CallerTerminal::keepScrolledOff(const ScreenRow& line) {
    if (scrolledOff_.size() < kScrolledOffKept) scrolledOff_.push_back(line);
    else scrolledOff_[scrolledOffTotal_ % kScrolledOffKept] = line;
    ++scrolledOffTotal_;
}

std::vector<ScreenRow> CallerTerminal::scrolledOff() const {
    if (scrolledOffTotal_ <= kScrolledOffKept) return scrolledOff_;
    // The oldest kept line is where the next one would go.
    const auto oldest = scrolledOff_.begin() + static_cast<std::ptrdiff_t>(scrolledOffTotal_ % kScrolledOffKept);
    std::vector<ScreenRow> lines(oldest, scrolledOff_.end());
    lines.insert(lines.end(), scrolledOff_.begin(), oldest);
    return lines;
}

std::size_t CallerTerminal::scrolledOffLeftOut() const {
    return scrolledOffTotal_ > kScrolledOffKept ? scrolledOffTotal_ - kScrolledOffKept : 0;
}

}  // namespace tarn
