// The caller's bytes made safe for the sysop's own terminal (the raw view of
// run, render and show): code page 437 as UTF-8, and of the escape codes only
// the ANSI subset a DOS caller's terminal knows (ANSI.SYS: cursor moves and
// positions, erasing, colours and attributes, saving and restoring the cursor,
// its own modes). Anything else, which only the sysop's terminal would act on
// (window titles and clipboard writes, queries that type an answer into
// tarnhost's input, mode changes, resets), is made visible instead: its escape
// character shown as U+241B and the rest as text. Control characters other
// than BEL, BS, TAB, LF and CR are shown as the PC's glyphs for them.
// Bytes may come in any pieces: a sequence cut between two feeds is held.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

class RawView {
public:
    // The text for these bytes; a sequence not yet complete is held back.
    std::string feed(std::string_view bytes);
    // What is still held, made visible (the end of the output).
    std::string finish();
    // One whole output at once.
    static std::string of(std::string_view bytes);

    // A sequence longer than this is no code of the subset.
    static constexpr std::size_t kLongestSequence = 64;

private:
    enum class State { Text, Escape, Parameters };
    void text(std::string& out, unsigned char byte) const;
    // A byte met in the Text state (also the byte that ended a sequence early).
    void inText(std::string& out, char b);
    void heldVisible(std::string& out);
    void endSequence(std::string& out, unsigned char finalByte);

    State state_ = State::Text;
    std::string held_;   // the sequence so far, from its escape character
};

}  // namespace tarn
