#include "host/core/CallerTerminal.h"

#include <vterm.h>

#include <algorithm>

#include "host/core/Cp437.h"
#include "host/core/PcColours.h"

namespace tarn {

namespace {

constexpr std::size_t kFeedChunk = 4096;   // libvterm 0.1.4 sizes a stack array by the write
constexpr std::uint8_t kFirstHighByte = 0x80;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::string_view kNewLine = "\r\n";
constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;
constexpr std::uint8_t kBrightBit = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kClearToEol = "\x1b[K";
constexpr std::string_view kClearScreenHome = "\x1b[2J\x1b[H";

using tarn_colours::kPcToAnsi;

int colourIndex(const VTermColor& c, int fallback) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c) || !VTERM_COLOR_IS_INDEXED(&c)) return fallback;
    return c.indexed.idx;
}

int pcColour(int ansiIndex) { return kPcToAnsi[ansiIndex & 7] | (ansiIndex & 8); }

char32_t glyphOf(const VTermScreenCell& cell) { return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]); }

std::uint8_t attributeOf(const VTermScreenCell& cell) {
    int foreground = pcColour(colourIndex(cell.fg, kDefaultForeground));
    if (cell.attrs.bold) foreground |= kBrightBit;
    const int background = pcColour(colourIndex(cell.bg, kDefaultBackground)) & 7;
    return static_cast<std::uint8_t>(foreground | (background << 4) | (cell.attrs.blink ? kBlinkBit : 0));
}

ScreenCell screenCellOf(const VTermScreenCell& cell) {
    constexpr char kNotInCodePage = '?';
    return ScreenCell{Cp437::fromUnicode(glyphOf(cell)).value_or(kNotInCodePage), attributeOf(cell)};
}

}  // namespace

CallerTerminal::CallerTerminal(int column, int row) {
    vterm_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);
    // Of the screen's events only the lines pushed off the top are wanted.
    static const VTermScreenCallbacks kScrollCallbacks = [] {
        VTermScreenCallbacks callbacks{};
        callbacks.sb_pushline = [](int columns, const VTermScreenCell* cells, void* terminal) {
            ScreenRow line{};
            for (int column = 0; column < columns && column < kColumns; ++column)
                line[column] = screenCellOf(cells[column]);
            static_cast<CallerTerminal*>(terminal)->keepScrolledOff(line);
            return 1;
        };
        return callbacks;
    }();
    vterm_screen_set_callbacks(screen_, &kScrollCallbacks, this);
    state_ = vterm_obtain_state(vterm_);
    vterm_state_set_bold_highbright(state_, 1);
    // The starting position is where the local screen left the cursor; nothing is sent.
    if (column != 1 || row != 1) feed(gotoSequence(column, row));
}

CallerTerminal::~CallerTerminal() { vterm_free(vterm_); }

// libvterm 0.1.4 keeps 16 arguments of a control sequence and does not check
// the count: a 17th separator writes past the array. The caller's screen model
// gets the sequence with its separators past the 15th left out (the transcript
// keeps every byte).
std::string CallerTerminal::withinCsiLimit(std::string_view bytes) {
    constexpr int kMaxSeparators = 15;
    constexpr char kEscape = 0x1B;
    std::string kept;
    kept.reserve(bytes.size());
    for (char b : bytes) {
        const auto byte = static_cast<std::uint8_t>(b);
        switch (csiScan_) {
            case CsiScan::Text:
                if (b == kEscape) csiScan_ = CsiScan::Escape;
                break;
            case CsiScan::Escape:
                if (b == '[') {
                    csiScan_ = CsiScan::Parameters;
                    csiSeparators_ = 0;
                } else if (b != kEscape) {
                    csiScan_ = CsiScan::Text;
                }
                break;
            case CsiScan::Parameters:
                if (b == ';' || b == ':') {
                    if (++csiSeparators_ > kMaxSeparators) continue;
                } else if (b == kEscape) {
                    csiScan_ = CsiScan::Escape;
                } else if (byte >= 0x40 && byte <= 0x7E) {
                    csiScan_ = CsiScan::Text;   // the final byte
                } else if (byte == 0x18 || byte == 0x1A) {
                    csiScan_ = CsiScan::Text;   // CAN and SUB cancel the sequence
                }
                break;
        }
        kept += b;
    }
    return kept;
}

void CallerTerminal::feed(std::string_view text) {
    const std::string bytes = withinCsiLimit(text);
    for (std::size_t at = 0; at < bytes.size(); at += kFeedChunk) {
        const std::string_view chunk = std::string_view(bytes).substr(at, kFeedChunk);
        vterm_input_write(vterm_, chunk.data(), chunk.size());
    }
}

void CallerTerminal::send(std::string_view bytes) {
    transcript_.append(bytes);
    // Control characters act as controls; the PC's other bytes become their glyphs.
    std::string utf8;
    utf8.reserve(bytes.size());
    for (char b : bytes) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (byte == kLineFeed) utf8 += kNewLine;
        else if (byte < kFirstHighByte) utf8 += b;
        else Cp437::appendUtf8(utf8, Cp437::toUnicode(byte));
    }
    feed(utf8);
}

std::string CallerTerminal::gotoSequence(int column, int row) {
    return std::string(kCsi) + std::to_string(std::max(row, 1)) + ";" + std::to_string(std::max(column, 1)) + "H";
}

std::string CallerTerminal::colourSequence(std::uint8_t attribute) {
    std::string sgr(kCsi);
    // The leading 0 is needed because no later parameter here turns bright or blink off. 0xAF
    // becomes ESC[0;1;5;37;42m.
    sgr += "0";
    if (attribute & kBrightBit) sgr += ";1";
    if (attribute & kBlinkBit) sgr += ";5";
    sgr += ";3" + std::to_string(kPcToAnsi[attribute & 7]);
    sgr += ";4" + std::to_string(kPcToAnsi[(attribute >> 4) & 7]);
    return sgr + "m";
}

void CallerTerminal::gotoXY(int column, int row) { send(gotoSequence(column, row)); }
void CallerTerminal::setColour(std::uint8_t attribute) { send(colourSequence(attribute)); }
void CallerTerminal::clearToEndOfLine() { send(kClearToEol); }
void CallerTerminal::clearScreen() { send(kClearScreenHome); }

std::vector<std::string> CallerTerminal::screenLines() const {
    std::vector<std::string> lines;
    for (int row = 1; row <= kRows; ++row) {
        std::string line;
        for (int column = 1; column <= kColumns; ++column) {
            const char32_t c = characterAt(column, row);
            Cp437::appendUtf8(line, c == 0 ? U' ' : c);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

char32_t CallerTerminal::characterAt(int column, int row) const {
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return U' ';
    return glyphOf(cell);
}

std::uint8_t CallerTerminal::attributeAt(int column, int row) const {
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return kDefaultForeground;
    return attributeOf(cell);
}

ScreenCell CallerTerminal::cellAt(int column, int row) const {
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return ScreenCell{};
    return screenCellOf(cell);
}

std::vector<ScreenRow> CallerTerminal::screenRows() const {
    std::vector<ScreenRow> rows(kRows);
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) rows[row - 1][column - 1] = cellAt(column, row);
    return rows;
}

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

int CallerTerminal::cursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col + 1;
}

int CallerTerminal::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.row + 1;
}

}  // namespace tarn
