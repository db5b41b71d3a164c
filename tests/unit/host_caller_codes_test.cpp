// The caller's terminal, byte by byte and code by code (host/CALLER_TERMINAL.md):
// one table of what the plug-in sends, the screen it leaves, where the cursor
// stands and what the raw view writes for the sysop's terminal. Every case is
// also sent split at every byte, and the raw view fed the same pieces; the
// lines that scroll off are checked through the session picture's sheet.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/core/caller/CrLfTranslator.h"
#include "host/core/caller/CallerTerminal.h"
#include "host/picture/ScreenPicture.h"
#include "host/core/caller/RawView.h"

namespace tarn::test {
namespace {

using namespace std::string_literals;

constexpr const char* kEsc = "\xe2\x90\x9b";   // the raw view's visible escape, U+241B

struct CellCheck {
    int column, row;
    std::uint8_t attribute;
};

struct Case {
    const char* name;
    std::string sent;                // what the plug-in sends, in one piece
    std::vector<std::string> rows;   // the screen's top rows (the rest blank)
    int column, row;                 // the cursor afterwards
    std::string raw;                 // the raw view of it, its end included
    std::vector<CellCheck> cells = {};
};

const std::string k80 = std::string(80, 'x');

const Case kCases[] = {
    // Bytes outside a sequence.
    {"the PC's glyphs for control bytes", "A\x10" "B\x11" "C\x1e" "D\x1f" "E\x0e" "F\x0f" "G|", {"A►B◄C▲D▼E♫F☼G|"}, 15, 1,
     "A►B◄C▲D▼E♫F☼G|"},
    {"every control byte drawn as a glyph",
     "\x01\x02\x03\x04\x05\x06\x0b\x0c\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1c\x1d\x1e\x1f\x7f",
     {"☺☻♥♦♣♠♂♀↕‼¶§▬↨↑↓→∟↔▲▼⌂"}, 23, 1, "☺☻♥♦♣♠♂♀↕‼¶§▬↨↑↓→∟↔▲▼⌂"},
    {"code page 437's upper half", "\xc9\xcd\xbb \x82t\x82 \xb0\xb1\xb2\xdb \xe9\xff", {"╔═╗ été ░▒▓█ Θ\u00a0"}, 16, 1,
     "╔═╗ été ░▒▓█ Θ\u00a0"},
    {"NUL is ignored", "A\0B"s, {"AB"}, 3, 1, "AB"},
    {"BEL sounds and draws nothing", "A\aB", {"AB"}, 3, 1, "A\aB"},
    {"BS moves left over a glyph without erasing it", "AB\bC\b\b\b\bD", {"DC"}, 2, 1, "AB\bC\b\b\b\bD"},
    {"HT goes to the next eighth column", "A\tB\tC", {"A       B       C"}, 18, 1, "A\tB\tC"},
    {"HT stops at column 80", "\x1b[75C\tZ", {std::string(79, ' ') + "Z"}, 1, 2, "\x1b[75C\tZ\r\n"},
    {"a lone LF goes on the line as CR LF", "one\ntwo\r\nthree\n\rfour", {"one", "two", "three", "four"}, 5, 4,
     "one\r\ntwo\r\nthree\r\n\rfour"},
    {"CR returns to column 1", "abc\rX", {"Xbc"}, 2, 1, "abc\rX"},
    // The raw view says CR LF there, for a terminal that would wait or is wider.
    {"a glyph in column 80 moves the cursor on at once", k80 + "\r\ny", {k80, "", "y"}, 2, 3, k80 + "\r\n\r\ny"},
    {"a lone ESC is drawn as its glyph", "\x1b" "c \x1b\x1b[31mR", {"←c ←R"}, 6, 1, kEsc + "c "s + kEsc + "\x1b[31mR",
     {{5, 1, 0x04}}},

    // The table's sequences.
    {"cursor moves, 0 counting as 1, stopping at the edges",
     "\x1b[3;1HA\x1b[2AB\x1b[0BC\x1b[5CD\x1b[3DE\x1b[99AF\x1b[DG\x1b[2;7D\x1b[99CH",
     {" B     G" + std::string(71, ' ') + "H", "  C   E D", "A"}, 1, 2,
     "\x1b[3;1HA\x1b[2AB\x1b[0BC\x1b[5CD\x1b[3DE\x1b[99AF\x1b[DG\x1b[2;7D\x1b[99CH\r\n"},
    {"positions, limited to the screen", "\x1b[5;10HX\x1b[HY\x1b[;3fZ\x1b[99;200H\x1b[DW\x1b[2;0H\x1b[2;2;9fV",
     {"Y Z", " V", "", "", "         X", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
      std::string(78, ' ') + "W"},
     3, 2, "\x1b[5;10HX\x1b[HY\x1b[;3fZ\x1b[99;200H\x1b[DW\x1b[2;0H\x1b[2;2;9fV"},
    {"erasing to the end of the screen", "top\r\nmiddle\r\nend\x1b[2;3H\x1b[J", {"top", "mi"}, 3, 2,
     "top\r\nmiddle\r\nend\x1b[2;3H\x1b[J"},
    {"erasing to the cursor", "top\r\nmiddle\r\nend\x1b[2;3H\x1b[1J", {"", "   dle", "end"}, 3, 2,
     "top\r\nmiddle\r\nend\x1b[2;3H\x1b[1J"},
    {"ESC[2J clears the screen and homes the cursor", "top\r\nmiddle\x1b[2JX", {"X"}, 2, 1,
     "top\r\nmiddle\x1b[2J\x1b[HX"},
    {"erasing in the line", "abcdef\x1b[4D\x1b[K\r\nabcdef\x1b[4D\x1b[1K\r\nabcdef\x1b[2K",
     {"ab", "   def", ""}, 7, 3, "abcdef\x1b[4D\x1b[K\r\nabcdef\x1b[4D\x1b[1K\r\nabcdef\x1b[2K"},
    {"erasing fills with the current colours", "\x1b[44mab\x1b[1K", {""}, 3, 1, "\x1b[44mab\x1b[1K",
     {{1, 1, 0x17}, {3, 1, 0x17}, {4, 1, 0x07}}},
    {"saving and restoring the cursor", "\x1b[3;5H\x1b[sA\x1b[HB\x1b[uC", {"B", "", "    C"}, 6, 3,
     "\x1b[3;5H\x1b[sA\x1b[HB\x1b[uC"},
    {"line wrap off and on again", "\x1b[?7l" + k80 + "yz\x1b[=7h\r\n" + k80 + "w",
     {std::string(79, 'x') + "z", k80, "w"}, 2, 3, "\x1b[?7l" + k80 + "yz\x1b[?7h\r\n" + k80 + "\r\nw"},
    {"line wrap left off is turned on again at the end of the raw view", "\x1b[=7lx", {"x"}, 2, 1,
     "\x1b[?7lx\x1b[?7h"},

    // Colours: ANSI.SYS's one PC attribute, changed parameter by parameter.
    {"bright, blink and the colours", "\x1b[1;5;33;44mA\x1b[0mB\x1b[35mC\x1b[1mD\x1b[46mE\x1b[mF", {"ABCDEF"}, 7, 1,
     "\x1b[1;5;33;44mA\x1b[0mB\x1b[35mC\x1b[1mD\x1b[46mE\x1b[mF",
     {{1, 1, 0x9E}, {2, 1, 0x07}, {3, 1, 0x05}, {4, 1, 0x0D}, {5, 1, 0x3D}, {6, 1, 0x07}}},
    {"reverse swaps the colours, keeping bright and blink", "\x1b[1;5;33;44m\x1b[7mR\x1b[7mS", {"RS"}, 3, 1,
     "\x1b[1;5;33;44m\x1b[7mR\x1b[7mS", {{1, 1, 0xE9}, {2, 1, 0x9E}}},
    {"underline is blue, concealed is the background's colour", "\x1b[1;31;42m\x1b[4mU\x1b[8mC", {"UC"}, 3, 1,
     "\x1b[1;31;42m\x1b[4mU\x1b[8mC", {{1, 1, 0x29}, {2, 1, 0x22}}},

    // What is not in the table does nothing, and the raw view shows it.
    {"the device status query draws nothing", "a\x1b[6nb", {"ab"}, 3, 1, "a"s + kEsc + "[6nb"},
    {"codes outside the table", "\x1b[31ma\x1b[3Jb\x1b[38;5;200mc\x1b[1;80sd\x1b[?25le\x1b[=3hf\x1b[2;5Jg\x1b[5Kh\x1b[>1ui",
     {"abcdefghi"}, 10, 1,
     "\x1b[31ma"s + kEsc + "[3Jb" + kEsc + "[38;5;200mc" + kEsc + "[1;80sd" + kEsc + "[?25le" + kEsc + "[=3hf" + kEsc +
         "[2;5Jg" + kEsc + "[5Kh" + kEsc + "[>1ui",
     {{9, 1, 0x04}}},
    {"an SGR with one parameter outside the table changes nothing", "\x1b[32;1;22mx", {"x"}, 2, 1,
     kEsc + "[32;1;22mx"s, {{1, 1, 0x07}}},
    {"more than 16 parameters, or one of more than 5 digits", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1mx\x1b[000001my",
     {"xy"}, 3, 1, kEsc + "[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1mx"s + kEsc + "[000001my", {{1, 1, 0x07}, {2, 1, 0x07}}},
    {"a control byte breaks a sequence off and then acts", "ab\x1b[12\rX\x1b[3\x10Y", {"X►Y"}, 4, 1,
     "ab"s + kEsc + "[12\rX" + kEsc + "[3►Y"},
    {"a sequence past 128 bytes breaks off: the rest is text", "\x1b[" + std::string(126, '1') + "23m",
     {"23m"}, 4, 1, kEsc + "["s + std::string(126, '1') + "23m"},
    {"an ESC still waiting at the end draws nothing", "ab\x1b[1", {"ab"}, 3, 1, "ab"s + kEsc + "[1"},
};

std::vector<std::string> screenOf(const Case& c) {
    std::vector<std::string> rows = c.rows;
    rows.resize(CallerTerminal::kRows);
    return rows;
}

TEST(HostCallerCodes, EveryByteAndCodeOfTheTableWholeAndSplit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CallerTerminal whole;
        whole.send(c.sent);
        EXPECT_EQ(whole.screenLines(), screenOf(c));
        EXPECT_EQ(whole.cursorColumn(), c.column);
        EXPECT_EQ(whole.cursorRow(), c.row);
        for (const CellCheck& cell : c.cells)
            EXPECT_EQ(whole.attributeAt(cell.column, cell.row), cell.attribute) << cell.column << "," << cell.row;
        EXPECT_EQ(whole.transcript(), c.sent);
        EXPECT_EQ(RawView::of(c.sent), c.raw);
        // The line's bytes are the raw view's too: the CR LF rule holds twice over.
        EXPECT_EQ(RawView::of(CrLfTranslator::of(c.sent)), c.raw);

        for (std::size_t at = 0; at <= c.sent.size(); ++at) {
            CallerTerminal split;
            split.send(c.sent.substr(0, at));
            split.send(c.sent.substr(at));
            ASSERT_EQ(split.screenRows(), whole.screenRows()) << "split at " << at;
            ASSERT_EQ(split.cursorColumn(), c.column) << "split at " << at;
            ASSERT_EQ(split.cursorRow(), c.row) << "split at " << at;
            RawView view;
            std::string raw = view.feed(c.sent.substr(0, at));
            raw += view.feed(c.sent.substr(at));
            raw += view.finish();
            ASSERT_EQ(raw, c.raw) << "split at " << at;
        }
    }
}

std::string rowText(const ScreenRow& row) {
    std::string text;
    for (const ScreenCell& cell : row) text += static_cast<char>(cell.character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A line scrolled in is blank in the colours of that moment, whether a LF or
// the wrap after column 80 scrolled it; the lines that went over the top lead
// the session picture's sheet; split sends scroll the same.
TEST(HostCallerCodes, ScrollingKeepsTheLinesForTheSessionPicture) {
    std::string sent;
    for (int line = 1; line <= 27; ++line) sent += "line " + std::to_string(line) + "\n";
    sent += "\x1b[44m\n\x1b[0m\x1b[79C\x1b[41mZ\x1b[0m";
    for (std::size_t at = 0; at <= sent.size(); ++at) {
        CallerTerminal t;
        t.send(sent.substr(0, at));
        t.send(sent.substr(at));
        const std::vector<ScreenRow> sheet = ScreenPicture::session(t.scrolledOff(), t.screenRows());
        // 27 lines, the blue one and the red one after the wrap: five went over the top.
        ASSERT_EQ(t.scrolledOff().size(), 5u) << at;
        ASSERT_EQ(sheet.size(), 30u);
        EXPECT_EQ(rowText(sheet[0]), "line 1");
        EXPECT_EQ(rowText(sheet[26]), "line 27");
        EXPECT_EQ(sheet[27][0].attribute, 0x07);
        EXPECT_EQ(sheet[28][0].attribute, 0x17);
        EXPECT_EQ(sheet[28][79].character, 'Z');
        EXPECT_EQ(sheet[28][79].attribute, 0x47);
        EXPECT_EQ(rowText(sheet[29]), "");
        EXPECT_EQ(sheet[29][0].attribute, 0x47);
        EXPECT_EQ(t.cursorColumn(), 1);
        EXPECT_EQ(t.cursorRow(), 25);
    }
}

// Bytes of every kind, rich in ESC, "[", digits and ";", sent in pieces of
// every size: the screen, the cursor and the raw view come out as for the
// whole, and a sequence that never ends is held no longer than its bound.
TEST(HostCallerCodes, AnyBytesInAnyPiecesReadAsTheWhole) {
    std::mt19937 random(18);
    const std::string alphabet = "\x1b\x1b[[;;0123456789?=mHJKsuhlnABCD\r\n\t\b\x07\x10\x7f\xdb x"s + '\0';
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 600);
        for (int i = 0; i < length; ++i)
            bytes += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        CallerTerminal whole;
        whole.send(bytes);
        const std::string raw = RawView::of(bytes);
        CallerTerminal pieces;
        RawView view;
        std::string rawInPieces;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = 1 + random() % 40;
            pieces.send(bytes.substr(at, piece));
            rawInPieces += view.feed(bytes.substr(at, piece));
            at += piece;
        }
        rawInPieces += view.finish();
        ASSERT_EQ(pieces.screenRows(), whole.screenRows()) << round;
        ASSERT_EQ(pieces.cursorColumn(), whole.cursorColumn()) << round;
        ASSERT_EQ(pieces.cursorRow(), whole.cursorRow()) << round;
        ASSERT_EQ(rawInPieces, raw) << round;
        ASSERT_GE(whole.cursorColumn(), 1);
        ASSERT_LE(whole.cursorColumn(), CallerTerminal::kColumns);
        ASSERT_GE(whole.cursorRow(), 1);
        ASSERT_LE(whole.cursorRow(), CallerTerminal::kRows);
    }
    // A sequence that never ends breaks off at its bound, and the rest is text.
    CallerTerminal endless;
    endless.send("\x1b[" + std::string(100000, '1'));
    EXPECT_EQ(endless.screenLines()[CallerTerminal::kRows - 2], std::string(80, '1'));
}

}  // namespace
}  // namespace tarn::test
