// The caller's bytes made safe for the sysop's own terminal (the raw view of
// run, render, show and dosbox): the bytes sent to the caller (a lone
// LF as CR LF), read as the caller's terminal reads them (CallerCodeReader,
// host/CALLER_TERMINAL.md). Code page 437 comes out as UTF-8 and the control
// bytes the caller's terminal draws as their glyphs; BEL, BS, TAB, CR and LF
// pass; NUL, which the caller's terminal ignores, is left out. Of the escape
// codes exactly those of the table pass (ESC[2J with the ESC[H that the
// caller's terminal does with it); everything else, which only the sysop's
// terminal would act on (window titles and clipboard writes, queries that
// type an answer into tarnhost's input, modes, resets, 256 and 24-bit colour,
// scrollback erasing), is made visible instead: its escape character shown as
// U+241B and the rest as text. The caller's screen is kept in step: where a
// glyph in column 80 moves the caller's cursor to the next line at once, the
// view says CR LF, so that a terminal that waits for the next glyph (a VT) or
// is wider than 80 columns breaks the line where the caller's does. Bytes may
// come in any pieces: a sequence cut between two feeds is held.
#pragma once
#include <string>
#include <string_view>

#include "host/core/caller/CallerCodeReader.h"
#include "host/core/caller/CallerTerminal.h"
#include "host/core/caller/CrLfTranslator.h"

namespace tarn {

class RawView : private CallerCodeSink {
public:
    // The text for these bytes; a sequence not yet complete is held back.
    std::string feed(std::string_view bytes);
    // What is still held, made visible, and line wrap back on if the caller's
    // bytes turned it off (the end of the output).
    std::string finish();
    // One whole output at once.
    static std::string of(std::string_view bytes);

private:
    void character(std::uint8_t byte) override;
    void loneEscape() override;
    void sequence(const CallerSequence& sequence) override;
    void brokenSequence(std::string_view held) override;
    // An escape character and the bytes after it, as text.
    void visible(std::string_view held);
    // CR LF when the glyph just drawn took the caller's cursor on to the next line.
    void wrapAsTheCallerDid(int columnBefore);

    CrLfTranslator crLf_;
    CallerCodeReader reader_;
    CallerTerminal caller_;  // the caller's screen, for where its cursor goes
    std::string out_;        // the text of the current feed
    bool wrapOff_ = false;   // the sysop's terminal was told to stop wrapping lines
};

}  // namespace tarn
