// The code handlers' tables of cases: bytes in, the driver operations out (as
// RecordingDriver::summary gives them) and, when given, the colours afterwards.
// The unit tests check the operations; the session tests run the same bytes on
// both builds and compare what they do.
#pragma once
#include <string>

namespace terminal_test {

// One row of a handler's table: bytes in, operations out (RecordingDriver::summary)
// and, when given, the colours afterwards ("fg=14 bg=0").
struct CodeCase {
    // Also the source of the test's name, so two rows of one table must still differ once
    // punctuation and spaces have become underscores.
    const char* name;
    // A std::string, so that it can hold NUL bytes; a row with one must give its length. Literals
    // are split, as in "\x0c" "A", where the next character would otherwise be read as part of the
    // hex escape.
    std::string input;
    // Printable text is joined in quotes and other bytes appear as putChar with their number.
    // Empty writeChars are left out, so "" still allows those.
    std::string ops;
    // Null skips the colour check. Each run starts from fg=7 bg=0.
    const char* colours = nullptr;
};

// Codes give row then column, while gotoXY takes column then row: "10;20" becomes gotoXY 20 10. An
// empty first parameter counts as 1, but an empty middle one is dropped, so "1;;3" is row 1,
// column 3. Bright adds 8 to the foreground and blink adds 8 to the background, and both outlast a
// later colour: "0;1;33" goes 7, 15, then 14, which is brown 6 plus 8. Red and blue trade places
// on the way to PC colours, so 31 gives 4 and 44 gives 1. ESC, carriage return or line feed inside
// a code ends it and is swallowed.
inline const CodeCase kAnsiCases[] = {
    {"erase display with 2", "\x1b[2J", "clearScreen"},
    {"erase display without parameter", "\x1b[J", "clearScreen"},
    {"erase display with 0", "\x1b[0J", "clearScreen"},
    {"erase line whatever the parameter", "\x1b[2K", "clearToEndOfLine"},
    {"position with empty first parameter", "\x1b[;5H", "gotoXY 5 1"},
    {"position with three parameters takes column 1", "\x1b[5;10;15H", "gotoXY 1 5"},
    {"position without parameters", "\x1b[H", "gotoXY 1 1"},
    {"position by f, row then column", "\x1b[10;20f", "gotoXY 20 10"},
    {"position 0 means 1", "\x1b[0;0H", "gotoXY 1 1"},
    {"empty middle parameter is skipped", "\x1b[1;;3H", "gotoXY 3 1"},
    {"cursor up by count", "\x1b[3A", "cursorUp 3"},
    {"cursor up with two parameters moves one", "\x1b[3;4A", "cursorUp 1"},
    {"cursor down count 0 means 1", "\x1b[0B", "cursorDown 1"},
    {"cursor right", "\x1b[12C", "cursorRight 12"},
    {"cursor left without count", "\x1b[D", "cursorLeft 1"},
    {"reset, bright, brown", "\x1b[0;1;33m", "setAttribute 7, setForeground 15, setForeground 14", "fg=14 bg=0"},
    {"colours without parameters change nothing", "\x1b[m", "", "fg=7 bg=0"},
    {"bright then red keeps bright", "\x1b[1;31m", "setForeground 15, setForeground 12", "fg=12 bg=0"},
    {"bright off", "\x1b[1;2m", "setForeground 15, setForeground 7", "fg=7 bg=0"},
    {"underline shows blue", "\x1b[4m", "setForeground 1", "fg=1 bg=0"},
    {"blink then blue background keeps blink", "\x1b[5;44m", "setBackground 8, setBackground 9", "fg=7 bg=9"},
    {"backgrounds map to PC colours", "\x1b[41;46m", "setBackground 4, setBackground 3", "fg=7 bg=3"},
    {"concealed takes the background", "\x1b[44;8m", "setBackground 1, setForeground 1", "fg=1 bg=1"},
    {"unknown colour parameters do nothing", "\x1b[3;9;38;48m", "", "fg=7 bg=0"},
    {"private mark is consumed with the code", "\x1b[?7h", ""},
    {"equals mark is consumed with the code", "\x1b[=3h", ""},
    {"marks do not change the parameters", "\x1b[?1;?33m", "setForeground 15, setForeground 14", "fg=14 bg=0"},
    {"unknown final is consumed", "\x1b[5Zx", "'x'"},
    {"final characters are case sensitive", "\x1b[2j", ""},
    {"ESC without [ comes out as text", "\x1bx", "putChar 27, 'x'"},
    {"ESC ESC: the second starts a new code", "\x1b\x1b[2J", "putChar 27, clearScreen"},
    {"second ESC ends the code, the rest is text", "\x1b[1\x1b[2J", "'[2J'"},
    {"carriage return ends the code", "\x1b[5\rX", "'X'"},
    {"line feed ends the code", "\x1b[5\nX", "'X'"},
    {"device status report", "\x1b[6n", "writeChars 6 1b5b363b3152"},
    {"device status report with two parameters", "\x1b[3;7n", "writeChars 6 1b5b333b3752"},
    {"save and restore", "\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u", "gotoXY 4 3, gotoXY 9 9, gotoXY 4 3"},
    {"text around a code", "ab\x1b[Kcd", "'ab', clearToEndOfLine, 'cd'"},
    // Twenty resets, then a red that is the 21st parameter and so has no effect.
    {"21st parameter has no effect", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31m",
     "setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, "
     "setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, "
     "setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, setAttribute 7, "
     "setAttribute 7, setAttribute 7", "fg=7 bg=0"},
};

// After ^V the next byte picks the command, and ^Y takes a character and a count; a form feed is a
// whole code by itself. Argument bytes are taken as they come, control bytes included. The
// attribute loses its top bit: 0x9f becomes 0x1f, or 31, bright white on blue. The goto row is
// signed and the column unsigned, so 0x90 gives -112 and 0xc8 gives 200, recorded here before any
// limit is applied. When ^V is followed by no known command it goes out as putChar 22 and the next
// byte is read afresh, which lets it start another code.
inline const CodeCase kAvatarCases[] = {
    {"clear screen sets cyan first", "\x0c" "A", "setAttribute 3, clearScreen, 'A'", "fg=3 bg=0"},
    {"repeat a character five times", "\x19" "A\x05", "'AAAAA'"},
    {"repeat count 0 writes nothing", std::string("\x19" "A\x00" "b", 4), "'b'"},
    {"repeat count is unsigned", std::string("\x19" "-\xff", 3), "'" + std::string(255, '-') + "'"},
    {"repeat a control character", "\x19\x16\x02", "putChar 22, putChar 22"},
    {"repeat a form feed as text", "\x19\x0c\x01", "putChar 12"},
    {"attribute with blink cleared", "\x16\x01\x9f", "setAttribute 31", "fg=15 bg=1"},
    {"attribute byte may be a carriage return", "\x16\x01\x0d", "setAttribute 13", "fg=13 bg=0"},
    {"blink on", "\x16\x02", "setBackground 8", "fg=7 bg=8"},
    {"cursor up", "\x16\x03", "cursorUp 1"},
    {"cursor down", "\x16\x04", "cursorDown 1"},
    {"cursor left", "\x16\x05", "cursorLeft 1"},
    {"cursor right", "\x16\x06", "cursorRight 1"},
    {"clear to end of line", "\x16\x07", "clearToEndOfLine"},
    {"goto row 10 column 20", "\x16\x08\x0a\x14", "gotoXY 20 10"},
    {"goto row byte 128 and more is negative", "\x16\x08\x90\x05", "gotoXY 5 -112"},
    {"goto column byte 128 and more is unsigned", "\x16\x08\x05\xc8", "gotoXY 200 5"},
    {"goto arguments may be control bytes", "\x16\x08\x1b\x0d", "gotoXY 13 27"},
    {"unknown ^V code is text", "\x16\x09" "x", "putChar 22, putChar 9, 'x'"},
    {"^V NUL is text", std::string("\x16\x00", 2), "putChar 22, putChar 0"},
    {"^V ^V: the second starts a new code", "\x16\x16\x03", "putChar 22, cursorUp 1"},
    {"^V ^Y: the ^Y starts a repeat", "\x16\x19" "z\x02", "putChar 22, 'zz'"},
    {"^V ESC: the ESC starts an ANSI code", "\x16\x1b[K", "putChar 22, clearToEndOfLine"},
    {"^V backslash: the backslash starts a colour code", "\x16\\hr", "putChar 22, setAttribute 12"},
    {"codes back to back", "\x16\x01\x1e\x19*\x03\x16\x08\x02\x02", "setAttribute 30, '***', gotoXY 2 2"},
};

inline const CodeCase kBackslashCases[] = {
    {"doubled backslash writes one", "\\\\", "'\\'", "fg=7 bg=0"},
    {"three backslashes: one written, one held", "\\\\\\hr", "'\\', setAttribute 12"},
    {"high red", "\\hr", "setAttribute 12", "fg=12 bg=0"},
    {"low white", "\\Lw", "setAttribute 7"},
    {"high blue", "\\HB", "setAttribute 9"},
    {"low green", "\\lg", "setAttribute 2"},
    {"high cyan", "\\hc", "setAttribute 11"},
    {"low purple", "\\lp", "setAttribute 5"},
    {"high yellow", "\\HY", "setAttribute 14"},
    {"hex white on blue", "\\1F", "setAttribute 31", "fg=15 bg=1"},
    {"hex lower case with blink bit", "\\bc", "setAttribute 188", "fg=12 bg=11"},
    {"hex digits only", "\\07", "setAttribute 7"},
    {"H with no colour letter is text", "\\HX", "'\\HX'"},
    {"no black letter", "\\LK", "'\\LK'"},
    {"letter and digit is text", "\\G7", "'\\G7'"},
    {"two letters that are no code", "\\no", "'\\no'"},
    {"path with a hex directory name", "C:\\DA\\FILE", "'C:', setAttribute 218, '\\FILE'"},
    {"rejected bytes go back to the chain", "\\H\x0c", "'\\H', setAttribute 3, clearScreen"},
    {"ESC after a backslash starts an ANSI code", "\\\x1b[2J", "'\\', clearScreen"},
    {"^V after a backslash starts an AVATAR code", "\\\x16\x03", "'\\', cursorUp 1"},
    {"backslash after a backslash-letter starts anew", "\\h\\hr", "'\\h', setAttribute 12"},
    {"bytes above 127 are text", "\\\xe9\xe9", "'\\', putChar 233, putChar 233"},
};

}  // namespace terminal_test
