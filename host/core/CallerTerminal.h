// The caller's terminal: every byte sent to the caller, kept raw (the
// transcript) and shown on an 80 x 25 ANSI screen with colours (libvterm).
// Bytes are the PC's (code page 437); the screen holds Unicode. The
// operations the host renders for the plug-in become ANSI sequences here.
// A line feed starts a new line on the caller's screen (the host sends a new
// line as CR LF, as a BBS host does); the transcript keeps the byte as sent.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/ScreenCell.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace tarn {

class CallerTerminal {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = kScreenColumns;
    // Lines scrolled off the top that are kept for a picture of the whole
    // session: 2025 rows of 16 pixels stay within the 32767 pixels that many
    // picture viewers take.
    static constexpr std::size_t kScrolledOffKept = 2000;

    // column and row (from 1): where the cursor stands before anything is sent.
    CallerTerminal(int column = 1, int row = 1);
    ~CallerTerminal();
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    // Bytes as the plug-in sent them (putc_user, printf_user's text).
    void send(std::string_view bytes);
    // gotoxy_user(column, row): ESC[row;colH. Values below 1 are sent as 1 (a
    // terminal would misread a negative number); larger ones as they are.
    void gotoXY(int column, int row);
    // setcolor_user(attribute): SGR for the PC attribute (reset, bold for a
    // bright foreground, blink for bit 7, the foreground and background colours).
    void setColour(std::uint8_t attribute);
    // clreol_user: ESC[K.
    void clearToEndOfLine();
    // printf_user's form feed: ESC[2J ESC[H.
    void clearScreen();

    const std::string& transcript() const { return transcript_; }
    std::size_t bytesSent() const { return transcript_.size(); }

    // The screen as 25 lines of UTF-8 text, trailing blanks cut.
    std::vector<std::string> screenLines() const;
    // One cell (row and column from 1): its character and its PC attribute.
    char32_t characterAt(int column, int row) const;
    std::uint8_t attributeAt(int column, int row) const;
    // The same cell as the PC's text mode holds it (a character not in code
    // page 437 shows as '?').
    ScreenCell cellAt(int column, int row) const;
    // The 25 rows of the screen as cells.
    std::vector<ScreenRow> screenRows() const;
    // The lines that scrolled off the top of the screen, oldest first: the last
    // kScrolledOffKept of them, and how many earlier ones were left out.
    std::vector<ScreenRow> scrolledOff() const;
    std::size_t scrolledOffLeftOut() const;
    // The cursor (from 1), as the BIOS of the mirrored local screen reports it.
    int cursorColumn() const;
    int cursorRow() const;

    // The ANSI text of the host-rendered operations.
    static std::string gotoSequence(int column, int row);
    static std::string colourSequence(std::uint8_t attribute);

private:
    void feed(std::string_view bytes);
    // Drops the parameter separators of a control sequence past the number that
    // libvterm 0.1.4 can hold (it writes past its argument array otherwise).
    std::string withinCsiLimit(std::string_view bytes);
    void keepScrolledOff(const ScreenRow& line);

    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    std::string transcript_;
    // A ring of the last kScrolledOffKept lines, filled once and then
    // overwritten from its oldest line on, so scrolling allocates nothing then.
    std::vector<ScreenRow> scrolledOff_;
    std::size_t scrolledOffTotal_ = 0;   // lines pushed off the top in all
    // Where withinCsiLimit stands in the bytes fed so far.
    enum class CsiScan { Text, Escape, Parameters } csiScan_ = CsiScan::Text;
    int csiSeparators_ = 0;
};

}  // namespace tarn
