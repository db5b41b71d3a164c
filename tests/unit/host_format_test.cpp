// The host's format subset through sprintf, and printf_user's form feed.
#include <gtest/gtest.h>

#include "runtime/HostServices.h"
#include "tests/support/NativeHostFixture.h"

namespace tarn::test {
namespace {

// Feeds fixed arguments to the host's formatter and compares the whole text it leaves in a local
// buffer, with tables of format and expected text where one value is printed in many ways. A plain
// integer is formatted as a 16-bit word and a host::LongArg as 32 bits, so the argument's type
// must match the conversion. The last two tests look beyond the buffer, at the log, transcript and
// screen of the fixture's host().
class HostFormat : public NativeHostFixture {};

struct FormatCase {
    const char* format;
    std::string expected;
};

// As an unsigned word -42 is 65536 - 42 = 65494, or ffd6. In %8.5x the precision first pads to
// five digits, 0ffd6, then the width adds three spaces.
TEST_F(HostFormat, WordConversionsWithFlagsAndWidths) {
    const FormatCase cases[] = {
        {"%d", "-42"},        {"%i", "-42"},      {"%5d", "  -42"},    {"%-5d|", "-42  |"},
        {"%05d", "-0042"},    {"%+d", "-42"},     {"%.4d", "-0042"},   {"%u", "65494"},
        {"%x", "ffd6"},       {"%X", "FFD6"},     {"%#x", "0xffd6"},   {"%8.5x", "   0ffd6"},
    };
    for (const FormatCase& c : cases) {
        char out[64];
        const int16_t n = host::sprintf(out, c.format, -42);
        EXPECT_EQ(std::string(out), c.expected) << c.format;
        // The result counts the characters without the NUL: 5 for "-0042".
        EXPECT_EQ(n, static_cast<int16_t>(c.expected.size())) << c.format;
    }
}

TEST_F(HostFormat, PositiveValuesSignsAndZero) {
    const FormatCase cases[] = {
        {"%+d", "+7"}, {"% d", " 7"}, {"%03d", "007"}, {"%-03d|", "7  |"}, {"%#x", "0x7"}, {"%c", "\x07"},
    };
    for (const FormatCase& c : cases) {
        char out[64];
        host::sprintf(out, c.format, 7);
        EXPECT_EQ(std::string(out), c.expected) << c.format;
    }
    char out[16];
    host::sprintf(out, "%.0d|%#x", 0, 0);
    EXPECT_STREQ(out, "|0") << "precision 0 prints no digit for 0; # adds no 0x to 0";
}

TEST_F(HostFormat, LongConversionsTakeALongArg) {
    const FormatCase cases[] = {
        {"%ld", "-100000"}, {"%lu", "4294867296"}, {"%lx", "fffe7960"}, {"%12ld", "     -100000"},
    };
    for (const FormatCase& c : cases) {
        char out[64];
        host::sprintf(out, c.format, host::LongArg{-100000});
        EXPECT_EQ(std::string(out), c.expected) << c.format;
    }
}

TEST_F(HostFormat, StringsCharactersStarsAndPercent) {
    char out[128];
    host::sprintf(out, "[%s|%8s|%-6s|%.2s|%c%c|%%]", "C:\\BBS", "abc", "de", "xyz", 'O', 'K');
    EXPECT_STREQ(out, "[C:\\BBS|     abc|de    |xy|OK|%]");
    // Each star takes an argument ahead of its value: width 4 for 5, width 3 for 6, precision 2
    // for "abcdef".
    host::sprintf(out, "[%*d|%-*d|%.*s]", 4, 5, 3, 6, 2, "abcdef");
    EXPECT_STREQ(out, "[   5|6  |ab]");
    host::sprintf(out, "%s", static_cast<const char*>(nullptr));
    EXPECT_STREQ(out, "(null)");
}

TEST_F(HostFormat, ConversionsOutsideTheSubsetArePrintedAsWritten) {
    char out[64];
    // %n would make the host write through a value; %f is not in the subset.
    host::sprintf(out, "a%nb%fc%d", 9);
    // %n and %f use up no argument, so the 9 is still there for %d.
    EXPECT_STREQ(out, "a%nb%fc9");
    host::sprintf(out, "end%");
    EXPECT_STREQ(out, "end%");
}

TEST_F(HostFormat, SprintfAndHostStringsShowInTheLog) {
    char out[64];
    host::sprintf(out, "%s%s%s", "C:\\LANG\\", "ENGLISH", ".TWL");
    ASSERT_EQ(host().log().size(), 1u);
    // Arguments are logged escaped, but 19 counts the real characters: 8 + 7 + 4.
    EXPECT_EQ(host().log()[0],
              "sprintf(buf, \"%s%s%s\", \"C:\\\\LANG\\\\\", \"ENGLISH\", \".TWL\") = 19 -> "
              "arg1=\"C:\\\\LANG\\\\ENGLISH.TWL\"");
}

TEST_F(HostFormat, PrintfUserSendsTextAndClearsTheScreenOnFormFeed) {
    host::printf_user("old text");
    host::printf_user("\f%d new", 5);
    // The transcript keeps what was sent before the form feed; the screen does not.
    EXPECT_EQ(host().transcript(), "old text\x1b[2J\x1b[H" "5 new");
    EXPECT_EQ(host().screen()[0], "5 new");
    EXPECT_EQ(host().screen()[1], "");
}

}  // namespace
}  // namespace tarn::test
