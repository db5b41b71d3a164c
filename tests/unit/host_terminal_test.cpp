// The caller's terminal: the host-rendered operations as ANSI, the transcript,
// the screen model with the PC's characters and colours (the table of every
// byte and code: host_caller_codes_test.cpp).
#include <gtest/gtest.h>

#include "host/core/caller/CallerTerminal.h"
#include "runtime/HostServices.h"
#include "tests/support/NativeHostFixture.h"

namespace tarn::test {
namespace {

// Drives the caller's terminal and compares three views of the same output: the raw bytes in the
// transcript, the text of the 25 screen lines, and the colour attribute of single cells. Text,
// colours and cursor moves share one stream, so an expected transcript lists them in call order.
// Cursor and cell positions count from 1, while screenLines() is indexed from 0. The last test
// reaches the same views through the plug-in's own host:: calls.
TEST(HostCallerTerminal, ColourSequencesFollowThePcAttribute) {
    struct Case {
        uint8_t attribute;
        const char* sgr;
    };
    // The low three bits choose the foreground, 0x08 adds bold, the next three bits choose the
    // background and 0x80 adds blinking. The PC numbers red 4 and blue 1, ANSI the other way
    // round: 0x4E is background 4, sent as 41, and bold 6, sent as 1 and 33.
    const Case cases[] = {
        {0x07, "\x1b[0;37;40m"},   {0x1F, "\x1b[0;1;37;44m"}, {0x4E, "\x1b[0;1;33;41m"},
        {0x01, "\x1b[0;34;40m"},   {0x8C, "\x1b[0;1;5;31;40m"}, {0x70, "\x1b[0;30;47m"},
        {0x23, "\x1b[0;36;42m"},   {0x65, "\x1b[0;35;43m"},
    };
    for (const Case& c : cases) EXPECT_EQ(CallerTerminal::colourSequence(c.attribute), c.sgr) << int(c.attribute);
}

TEST(HostCallerTerminal, TheScreenShowsColoursAsPcAttributes) {
    CallerTerminal t;
    const uint8_t attributes[] = {0x07, 0x1F, 0x4E, 0x8C, 0x70, 0x0A};
    for (uint8_t a : attributes) {
        t.setColour(a);
        t.send("X");
    }
    // The six letters stand side by side in row 1. The 0x70 cell follows a bold, blinking one, so
    // it is right only if a new colour drops the old bold and blink.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.attributeAt(i + 1, 1), attributes[i]) << i;
}

TEST(HostCallerTerminal, CursorMovesClearingAndWrapping) {
    CallerTerminal t;
    t.send("first line");
    t.gotoXY(5, 3);
    t.send("here");
    EXPECT_EQ(t.cursorColumn(), 9);
    EXPECT_EQ(t.cursorRow(), 3);
    t.gotoXY(1, 1);
    t.send("FIRST");
    t.clearToEndOfLine();
    // The upper limits hold only in the screen model: the transcript below still carries 99;200.
    // Positions under 1 are raised before sending, so (-3, 0) goes out as 1;1.
    t.gotoXY(200, 99);   // the terminal keeps the cursor on the screen
    EXPECT_EQ(t.cursorColumn(), 80);
    EXPECT_EQ(t.cursorRow(), 25);
    t.gotoXY(-3, 0);
    EXPECT_EQ(t.cursorColumn(), 1);
    EXPECT_EQ(t.cursorRow(), 1);
    const std::vector<std::string> screen = t.screenLines();
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[0], "FIRST");
    EXPECT_EQ(screen[2], "    here");
    EXPECT_EQ(t.transcript(), "first line\x1b[3;5Hhere\x1b[1;1HFIRST\x1b[K\x1b[99;200H\x1b[1;1H");
    t.send(std::string(81, '='));
    EXPECT_EQ(t.screenLines()[0], std::string(80, '='));
    EXPECT_EQ(t.screenLines()[1], "=");
}

TEST(HostCallerTerminal, LineFeedStartsANewLineAndTheTranscriptKeepsIt) {
    CallerTerminal t;
    // The first line ends in a bare line feed, yet the next text must start at column 1.
    t.send("Hello caller\nSecond line\r\n");
    EXPECT_EQ(t.screenLines()[0], "Hello caller");
    EXPECT_EQ(t.screenLines()[1], "Second line");
    EXPECT_EQ(t.transcript(), "Hello caller\nSecond line\r\n");
}

TEST(HostCallerTerminal, PcCharactersAppearAsTheirGlyphs) {
    CallerTerminal t;
    t.send("\xc9\xcd\xbb \x82t\x82 \xb0\xb1\xb2\xdb \xe9");
    EXPECT_EQ(t.screenLines()[0], "╔═╗ été ░▒▓█ Θ");
    EXPECT_EQ(t.characterAt(1, 1), U'╔');
}

TEST(HostCallerTerminal, ALargeWriteScrollsAsSmallOnesDo) {
    CallerTerminal t;
    std::string art;
    for (int row = 0; row < 400; ++row) art += std::string(79, static_cast<char>('A' + row % 26)) + "\r\n";
    t.send(art);   // about 32 KiB in one call
    EXPECT_EQ(t.transcript().size(), art.size());
    // Every row ends in a line break, so the cursor waits on an empty row 25 and the last text is
    // on row 24, index 23. Its letter is 'A' + 399 % 26 = 'A' + 9, a 'J'.
    EXPECT_EQ(t.screenLines()[23], std::string(79, static_cast<char>('A' + 399 % 26)));
    EXPECT_EQ(t.cursorRow(), 25);
}

TEST(HostCallerTerminal, TheStartingCursorIsNotSent) {
    CallerTerminal t(10, 4);
    EXPECT_EQ(t.cursorColumn(), 10);
    EXPECT_EQ(t.cursorRow(), 4);
    EXPECT_EQ(t.transcript(), "");
}

class HostTerminalServices : public NativeHostFixture {};

TEST_F(HostTerminalServices, ThePlugInsScreenOperationsReachTheCaller) {
    host::setcolor_user(0x1E);
    host::gotoxy_user(3, 2);
    host::putc_user('A');
    host::clreol_user();
    host::printf_user("\f");
    host::putc_user('B');
    // The form feed goes out as clear screen and cursor home, so 'A' is gone and 'B' lands in the
    // top left corner, still in colour 0x1E. The logged result of printf_user is 1, the one
    // character formatted, not the seven bytes sent.
    EXPECT_EQ(host().transcript(), "\x1b[0;1;33;44m\x1b[2;3HA\x1b[K\x1b[2J\x1b[HB");
    EXPECT_EQ(host().screen()[0], "B");
    EXPECT_EQ(host().core().terminal().attributeAt(1, 1), 0x1E);
    const std::vector<std::string> expected = {
        "setcolor_user(0x1e)", "gotoxy_user(3, 2)", "putc_user('A') = 'A'", "clreol_user()",
        "printf_user(\"\\x0c\") = 1", "putc_user('B') = 'B'"};
    EXPECT_EQ(host().log(), expected);
}

}  // namespace
}  // namespace tarn::test
