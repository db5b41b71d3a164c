// The caller's terminal: every byte the plug-in sends to the caller, kept as
// sent (the transcript), put on the line as the stand-in host does
// (CrLfTranslator: a lone LF goes out as CR LF) and shown on the caller's 80 x 25
// DOS ANSI screen as CallerCodeReader reads it. The screen holds what the PC's
// text mode holds: a code page 437 character and a colour attribute a cell.
// The operations the host renders for the plug-in become ANSI sequences here.
// The whole model, byte by byte and code by code: host/CALLER_TERMINAL.md.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/caller/CallerCodeReader.h"
#include "host/core/caller/CrLfTranslator.h"
#include "host/core/caller/ScreenCell.h"

namespace tarn {

class CallerTerminal : private CallerCodeSink {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = kScreenColumns;
    // Lines scrolled off the top that are kept for a picture of the whole
    // session: 2025 rows of 16 pixels stay within the 32767 pixels that many
    // picture viewers take.
    static constexpr std::size_t kScrolledOffKept = 2000;

    // column and row (from 1): where the cursor stands before anything is sent.
    CallerTerminal(int column = 1, int row = 1);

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

    // The bytes as the plug-in and the host's rendered operations sent them,
    // before the CR LF rule (CrLfTranslator::of gives the bytes sent).
    const std::string& transcript() const { return transcript_; }
    std::size_t bytesSent() const { return transcript_.size(); }

    // The screen as 25 lines of UTF-8 text, trailing blanks cut.
    std::vector<std::string> screenLines() const;
    // One cell (row and column from 1): its glyph as Unicode and its PC attribute.
    char32_t characterAt(int column, int row) const;
    std::uint8_t attributeAt(int column, int row) const;
    // The same cell as the PC's text mode holds it.
    ScreenCell cellAt(int column, int row) const;
    // The 25 rows of the screen as cells.
    std::vector<ScreenRow> screenRows() const;
    // The lines that scrolled off the top of the screen, oldest first: the last
    // kScrolledOffKept of them, and how many earlier ones were left out.
    std::vector<ScreenRow> scrolledOff() const;
    std::size_t scrolledOffLeftOut() const;
    // The cursor (from 1), as the BIOS of the mirrored local screen reports it.
    int cursorColumn() const { return column_; }
    int cursorRow() const { return row_; }

    // The screen's side of the reader, for a view that reads the line with a
    // reader of its own and keeps this screen in step with it (the raw view).
    CallerCodeSink& codeSink() { return *this; }

    // The ANSI text of the host-rendered operations.
    static std::string gotoSequence(int column, int row);
    static std::string colourSequence(std::uint8_t attribute);

private:
    // What the reader finds on the line.
    void character(std::uint8_t byte) override;
    void loneEscape() override;
    void sequence(const CallerSequence& sequence) override;
    void brokenSequence(std::string_view held) override;

    void draw(std::uint8_t glyph);
    void lineFeed();
    void selectGraphic(const CallerSequence& sequence);
    // Blanks in the current attribute over columns first..last of a row (from 1).
    void erase(int row, int first, int last);
    void keepScrolledOff(const ScreenRow& line);

    std::string transcript_;
    CrLfTranslator crLf_;
    CallerCodeReader reader_;
    std::array<ScreenRow, kRows> cells_{};
    int column_ = 1;
    int row_ = 1;
    int savedColumn_ = 1;
    int savedRow_ = 1;
    std::uint8_t attribute_ = ScreenCell::kLightGreyOnBlack;
    bool lineWrap_ = true;
    // A ring of the last kScrolledOffKept lines, filled once and then
    // overwritten from its oldest line on, so scrolling allocates nothing then.
    std::vector<ScreenRow> scrolledOff_;
    std::size_t scrolledOffTotal_ = 0;   // lines pushed off the top in all
};

}  // namespace tarn
