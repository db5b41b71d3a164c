// The drivers and the screen state: cursor limits, the tracking of written text
// (wraps, scrolls, controls), and the host calls of the HostTerminalDriver.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal/HostTerminalDriver.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

using terminal::HostTerminalDriver;
using terminal::screenState;
using terminal::TerminalDriver;

// The tracked position, column first, both counted from 1. It comes from the screen state, so no
// host call is made and the logs compared below stay unchanged.
std::string position() {
    return std::to_string(screenState().column) + "," + std::to_string(screenState().row);
}

// The host calls made, without the heap's.
std::vector<std::string> screenCalls(tarn::test::NativeHost& host) { return host.logWithoutHeap(); }

struct MoveCase {
    const char* name;
    std::int16_t column, row;                    // where the cursor starts
    // Takes the base class, so one row can run on either driver and reach the host driver's
    // overrides.
    std::function<void(TerminalDriver&)> move;
    const char* expected;                        // column,row afterwards
};

using TerminalDriverTest = TerminalTest;

TEST_F(TerminalDriverTest, CursorStaysOnTheScreen) {
    // Counts are signed, so a negative one moves the other way: left -5 from column 10 ends at 15.
    // The extreme rows need a sum wider than 16 bits: up -32768 from row 3 is row 32771, which is
    // then held at 25, where a wrapped sum would be negative and end at row 1.
    const MoveCase cases[] = {
        {"goto 0,0", 40, 12, [](TerminalDriver& d) { d.gotoXY(0, 0); }, "1,1"},
        {"goto 200,99", 40, 12, [](TerminalDriver& d) { d.gotoXY(200, 99); }, "80,25"},
        {"goto negative", 40, 12, [](TerminalDriver& d) { d.gotoXY(-5, -32768); }, "1,1"},
        {"goto inside", 1, 1, [](TerminalDriver& d) { d.gotoXY(20, 10); }, "20,10"},
        {"up 5 from row 3", 10, 3, [](TerminalDriver& d) { d.cursorUp(5); }, "10,1"},
        {"up 2 from row 10", 10, 10, [](TerminalDriver& d) { d.cursorUp(2); }, "10,8"},
        {"down 30 from row 20", 10, 20, [](TerminalDriver& d) { d.cursorDown(30); }, "10,25"},
        {"right 10 from column 75", 75, 5, [](TerminalDriver& d) { d.cursorRight(10); }, "80,5"},
        {"left 3 from column 2", 2, 5, [](TerminalDriver& d) { d.cursorLeft(3); }, "1,5"},
        // Counts at the ends of 16 bits neither wrap around nor leave the screen.
        {"right 32767 from column 75", 75, 5, [](TerminalDriver& d) { d.cursorRight(32767); }, "80,5"},
        {"down 32767 from row 25", 1, 25, [](TerminalDriver& d) { d.cursorDown(32767); }, "1,25"},
        {"up -32768 from row 3", 1, 3, [](TerminalDriver& d) { d.cursorUp(-32768); }, "1,25"},
        {"left -5 from column 10", 10, 3, [](TerminalDriver& d) { d.cursorLeft(-5); }, "15,3"},
        {"clear screen homes", 33, 17, [](TerminalDriver& d) { d.clearScreen(); }, "1,1"},
        {"clear to end of line stays", 33, 17, [](TerminalDriver& d) { d.clearToEndOfLine(); }, "33,17"},
    };
    for (const MoveCase& c : cases) {
        for (bool host : {false, true}) {
            screenState() = terminal::kInitialScreenState;
            screenState().column = c.column;
            screenState().row = c.row;
            TerminalDriver base;
            HostTerminalDriver onHost;   // takes the BIOS cursor; put back below
            screenState().column = c.column;
            screenState().row = c.row;
            // Both drivers are built on each pass, but just one makes the move. The two must agree
            // on the tracked position, whatever the host driver also sends out.
            c.move(host ? static_cast<TerminalDriver&>(onHost) : base);
            EXPECT_EQ(position(), c.expected) << c.name << (host ? " (host driver)" : " (base driver)");
        }
    }
}

struct TextCase {
    const char* name;
    std::int16_t column, row;
    std::string bytes;
    const char* expected;   // column,row afterwards
    std::uint16_t lines;    // the lines the write advanced
};

TEST_F(TerminalDriverTest, WrittenTextMovesTheTrackedCursor) {
    const TextCase cases[] = {
        {"printable", 5, 5, "abc", "8,5", 0},
        {"last column wraps at once", 80, 10, "x", "1,11", 1},
        {"wrap on the bottom row also scrolls", 80, 25, "x", "1,25", 2},
        {"wrap in the middle of the text", 79, 1, "abc", "2,2", 1},
        {"line feed", 7, 5, "\n", "7,6", 0},
        {"line feed on the bottom row scrolls", 7, 25, "\n", "7,25", 1},
        {"carriage return", 40, 5, "\r", "1,5", 0},
        {"backspace", 5, 5, "\b", "4,5", 0},
        {"backspace at column 1 stays", 1, 5, "\b", "1,5", 0},
        {"bell does not move", 5, 5, "\a", "5,5", 0},
        {"tab moves one column", 5, 5, "\t", "6,5", 0},
        {"escape and form feed move one column", 5, 5, "\x1b\x0c", "7,5", 0},
        {"a byte above 127 is a character", 5, 5, "\xdb", "6,5", 0},
        {"two lines scrolled", 3, 24, "\n\n\n", "3,25", 2},
        {"nothing written", 5, 5, "", "5,5", 0},
    };
    for (const TextCase& c : cases) {
        screenState() = terminal::kInitialScreenState;
        screenState().column = c.column;
        screenState().row = c.row;
        // The count goes on from where it stood, round past 2^16.
        for (const std::uint16_t before : {std::uint16_t{9}, std::uint16_t{0xFFFF}}) {
            screenState().column = c.column;
            screenState().row = c.row;
            screenState().lineCount = before;
            const std::size_t sentBefore = host().transcript().size();
            TerminalDriver driver;
            driver.writeChars(c.bytes.data(), static_cast<std::int16_t>(c.bytes.size()));
            EXPECT_EQ(position(), c.expected) << c.name;
            EXPECT_EQ(screenState().lineCount, static_cast<std::uint16_t>(before + c.lines)) << c.name;
            EXPECT_EQ(host().transcript().substr(sentBefore), c.bytes) << c.name;
        }
    }
}

TEST_F(TerminalDriverTest, PutCharIsWriteCharsOfOne) {
    screenState().column = 80;
    screenState().row = 3;
    TerminalDriver driver;
    screenState().lineCount = 4;
    driver.putChar('Q');
    EXPECT_EQ(position(), "1,4");
    EXPECT_EQ(screenState().lineCount, 5);
    EXPECT_EQ(host().transcript(), "Q");
}

TEST_F(TerminalDriverTest, AttributeSplitsIntoColours) {
    struct Case {
        std::int16_t attribute, foreground, background;
    };
    // The low four bits are the foreground and the next four the background: 0x3C gives 12 on 3.
    // The blink bit stays in the background, so 0x80 gives 8.
    const Case cases[] = {{0x1F, 15, 1}, {0x07, 7, 0}, {0xFF, 15, 15}, {0x80, 0, 8}, {0x3C, 12, 3}};
    for (const Case& c : cases) {
        TerminalDriver driver;
        driver.setAttribute(c.attribute);
        EXPECT_EQ(screenState().foreground, c.foreground) << c.attribute;
        EXPECT_EQ(screenState().background, c.background) << c.attribute;
    }
}

struct HostCase {
    const char* name;
    std::function<void(TerminalDriver&)> operation;
    // Compared whole and in order, with heap calls left out, so an extra or repeated screen call
    // fails the case.
    std::vector<std::string> calls;   // the host calls it makes
    const char* state;                // "column,row fg bg" afterwards
};

// Position and colours in one string, in the form of HostCase::state.
std::string fullState() {
    return position() + " " + colours();
}

// Each case starts at column 5, row 5, light grey on blue.
TEST_F(TerminalDriverTest, HostDriverPerformsEachOperationThroughTheHost) {
    // What is sent and what is tracked can differ. An absolute goto sends 200, 99 as given while
    // the state is held at 80,25, yet relative moves send the limited result: down 30 from row 5
    // sends row 25. Colours go out as one byte, the background in the high half. Background 17
    // with foreground 7 would be 0x117 and is sent as 0x17, while the state still keeps 17.
    const HostCase cases[] = {
        {"goto passes the position unlimited", [](TerminalDriver& d) { d.gotoXY(200, 99); },
         {"gotoxy_user(200, 99)"}, "80,25 fg=7 bg=1"},
        {"goto 0,0", [](TerminalDriver& d) { d.gotoXY(0, 0); }, {"gotoxy_user(0, 0)"}, "1,1 fg=7 bg=1"},
        {"cursor up sends the new position", [](TerminalDriver& d) { d.cursorUp(2); }, {"gotoxy_user(5, 3)"},
         "5,3 fg=7 bg=1"},
        {"cursor down", [](TerminalDriver& d) { d.cursorDown(30); }, {"gotoxy_user(5, 25)"}, "5,25 fg=7 bg=1"},
        {"cursor left", [](TerminalDriver& d) { d.cursorLeft(1); }, {"gotoxy_user(4, 5)"}, "4,5 fg=7 bg=1"},
        {"cursor right", [](TerminalDriver& d) { d.cursorRight(100); }, {"gotoxy_user(80, 5)"}, "80,5 fg=7 bg=1"},
        {"attribute", [](TerminalDriver& d) { d.setAttribute(0x1F); }, {"setcolor_user(0x1f)"}, "5,5 fg=15 bg=1"},
        {"foreground keeps the background", [](TerminalDriver& d) { d.setForeground(14); }, {"setcolor_user(0x1e)"},
         "5,5 fg=14 bg=1"},
        {"foreground above 15 sends its low bits", [](TerminalDriver& d) { d.setForeground(18); },
         {"setcolor_user(0x12)"}, "5,5 fg=18 bg=1"},
        {"background keeps the foreground", [](TerminalDriver& d) { d.setBackground(9); }, {"setcolor_user(0x97)"},
         "5,5 fg=7 bg=9"},
        {"background beyond a byte", [](TerminalDriver& d) { d.setBackground(17); }, {"setcolor_user(0x17)"},
         "5,5 fg=7 bg=17"},
        {"clear screen homes the host's cursor, then form feed",
         [](TerminalDriver& d) { d.clearScreen(); }, {"gotoxy_user(1, 1)", "printf_user(\"\\x0c\") = 1"},
         "1,1 fg=7 bg=1"},
        {"clear to end of line", [](TerminalDriver& d) { d.clearToEndOfLine(); }, {"clreol_user()"},
         "5,5 fg=7 bg=1"},
        {"text as the base", [](TerminalDriver& d) { d.writeChars("ok", 2); },
         {"putc_user('o') = 'o'", "putc_user('k') = 'k'"}, "7,5 fg=7 bg=1"},
    };
    for (const HostCase& c : cases) {
        HostTerminalDriver driver;
        // Set after the driver is built, because its constructor replaces the position with the
        // BIOS cursor's.
        screenState().column = 5;
        screenState().row = 5;
        screenState().foreground = 7;
        screenState().background = 1;
        // Drops the calls made during construction, so the log holds those of the operation alone.
        host().clearLog();
        c.operation(driver);
        EXPECT_EQ(screenCalls(host()), c.calls) << c.name;
        EXPECT_EQ(fullState(), c.state) << c.name;
    }
}

// The host driver starts where the BIOS cursor is, without moving the host's
// cursor or touching the colours and the line count.
class HostDriverBiosTest : public TerminalTest {
protected:
    // Places the host's cursor at 12,7, a position the test itself never writes to the screen
    // state, so finding it there shows that the constructor read it.
    tarn::BbsSetup setup() override {
        tarn::BbsSetup s;
        s.host.cursorColumn = 12;
        s.host.cursorRow = 7;
        return s;
    }
};

TEST_F(HostDriverBiosTest, ConstructionReadsTheBiosCursor) {
    screenState().foreground = 3;
    screenState().background = 4;
    screenState().lineCount = 2;
    host().clearLog();
    HostTerminalDriver driver;
    EXPECT_EQ(fullState(), "12,7 fg=3 bg=4");
    EXPECT_EQ(screenState().lineCount, 2);
    const std::vector<std::string> calls = screenCalls(host());
    ASSERT_FALSE(calls.empty());
    for (const std::string& call : calls) EXPECT_EQ(call.rfind("int86(", 0), 0u) << call;
    EXPECT_EQ(terminal::biosCursorColumn(), 12);
    EXPECT_EQ(terminal::biosCursorRow(), 7);
}

}  // namespace
}  // namespace terminal_test
