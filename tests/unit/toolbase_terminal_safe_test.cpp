// Text from the sysop's files as the tools print it: nothing a terminal would
// act on gets through raw, and everything it would only show stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "toolbase/TerminalSafe.h"

namespace {

using tarn::LineBreaks;
using tarn::terminalSafe;

struct SafeCase {
    const char* name;
    std::string text;
    std::string shown;
};

const SafeCase kCases[] = {
    {"a plain DOS path", "C:\\DOROZ\\node1.ra", "C:\\DOROZ\\node1.ra"},
    {"a window title", "\x1b]0;owned\x07.ANS", "\\x1b]0;owned\\x07.ANS"},
    {"a screen clear", "\x1b[2J", "\\x1b[2J"},
    {"line ends and a tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
    {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
    {"UTF-8 letters and a box-drawing line", "Müller ═══ ✓", "Müller ═══ ✓"},
    {"a four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    {"a C1 CSI as UTF-8 (U+009B)", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
    {"a raw C1 CSI byte", "\x9b" "2J", "\\x9b2J"},
    {"a sequence cut short at the end", "ab\xe2\x95", "ab\\xe2\\x95"},
    {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"a code point past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
};

TEST(TerminalSafe, EscapesWhatATerminalWouldActOnAndNothingElse) {
    for (const SafeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminalSafe(c.text), c.shown);
    }
}

TEST(TerminalSafe, KeepsLineBreaksOnlyWhenAsked) {
    EXPECT_EQ(terminalSafe(std::string("one\ntwo\x1b[2J\n"), LineBreaks::Keep), "one\ntwo\\x1b[2J\n");
    EXPECT_EQ(terminalSafe(std::string("one\ntwo")), "one\\ntwo");
}

}  // namespace
