// The host's string, memory and character services through the plug-in's own
// host:: calls (gate, native thunks, core), as the plug-in relies on them.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/HostServices.h"
#include "tests/support/NativeHostFixture.h"

namespace tarn::test {
namespace {

// Calls the host's string, memory, number and character services on small local arrays and checks
// both what they return and the bytes they leave behind. Pointer results are compared with
// positions in the caller's own array, so the right text at another address would still fail. The
// strtok tests depend on call order, because a null first argument goes on from where the previous
// call stopped. Two tests also read the fixture's log, where a call's arguments and result appear
// as one line.
class HostStringServices : public NativeHostFixture {};

TEST_F(HostStringServices, CopyAndAppendReturnTheirFirstArgument) {
    char buffer[32];
    // The fill gives the bytes after the text a known value. The finished path has 15 characters,
    // so its terminator lands at index 15 and buffer[16] is the first byte that must still be 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(host::strcpy(buffer, "C:\\BBS"), buffer);
    EXPECT_STREQ(buffer, "C:\\BBS");
    EXPECT_EQ(host::strcat(buffer, "\\NODE1.RA"), buffer);
    EXPECT_STREQ(buffer, "C:\\BBS\\NODE1.RA");
    EXPECT_EQ(buffer[16], 'x') << "nothing is written past the terminator";
    char lower[] = "node1.ra 123 \xe9";
    EXPECT_EQ(host::strupr(lower), lower);
    EXPECT_STREQ(lower, "NODE1.RA 123 \xe9") << "only a-z change case";
}

TEST_F(HostStringServices, SearchesGiveNullOnAbsenceAndPointIntoTheString) {
    const char text[] = "C:\\BBS\\NODE1.RA";
    struct Case {
        const char* what;
        char* got;
        const char* expected;
    };
    const Case cases[] = {
        {"strchr first", host::strchr(text, '\\'), text + 2},
        {"strchr absent", host::strchr(text, 'z'), nullptr},
        {"strchr terminator", host::strchr(text, 0), text + std::strlen(text)},
        {"strrchr last", host::strrchr(text, '\\'), text + 6},
        {"strrchr absent", host::strrchr(text, '/'), nullptr},
        {"strstr found", host::strstr(text, "NODE"), text + 7},
        {"strstr absent", host::strstr(text, "node"), nullptr},
        {"strstr empty", host::strstr(text, ""), text},
    };
    // Both sides are char pointers, so this compares addresses, not text. In the path the
    // backslashes stand at 2 and 6 and NODE1 begins at 7.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(HostStringServices, StrtokWalksTokensAndEndsWithNull) {
    // The array must be writable, as a NUL replaces the delimiter after a token. The leading
    // blanks put the first token at index 2, and the double comma counts as one gap, so no empty
    // token comes between "one" and "two".
    char line[] = "  *M one,,two ";
    EXPECT_EQ(host::strtok(line, " ,"), line + 2);
    EXPECT_STREQ(line + 2, "*M");
    EXPECT_STREQ(host::strtok(nullptr, " ,"), "one");
    EXPECT_STREQ(host::strtok(nullptr, " ,"), "two");
    EXPECT_EQ(host::strtok(nullptr, " ,"), nullptr);
    EXPECT_EQ(host::strtok(nullptr, " ,"), nullptr) << "stays at the end";
    char blanks[] = "   ";
    EXPECT_EQ(host::strtok(blanks, " "), nullptr) << "only delimiters: no token";
}

TEST_F(HostStringServices, StrtokReadsItsDelimitersBeforeItEndsAToken) {
    // The delimiters are the string's own last byte, which the second token's
    // end overwrites: that token still ends there, and then nothing is left.
    char line[] = "ab;cd;";
    // Points at the final ';', so the set is ";" at first. The first call writes its NUL at index
    // 2 and leaves the set alone; the second writes it at index 5, which turns the set into "".
    // That is why the last log line shows empty delimiters.
    const char* delimiters = line + 5;
    EXPECT_EQ(host::strtok(line, delimiters), line);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(host::strtok(nullptr, delimiters), line + 3);
    EXPECT_STREQ(line + 3, "cd");
    EXPECT_EQ(host::strtok(nullptr, delimiters), nullptr);
    EXPECT_EQ(host().log().back(), "strtok(NULL, \"\") = NULL");
}

TEST_F(HostStringServices, LengthAndMemoryCopies) {
    EXPECT_EQ(host::strlen(""), 0);
    EXPECT_EQ(host::strlen("node1.ra"), 8);
    char bytes[] = "abcdef";
    // Source and target share three bytes. A plain forward byte copy would smear the first letter
    // into "aaaaaf".
    EXPECT_EQ(host::memmove(bytes + 1, bytes, 4), bytes + 1);
    EXPECT_STREQ(bytes, "aabcdf") << "overlapping move";
    char target[4] = {'1', '2', '3', 0};
    EXPECT_EQ(host::memcpy(target, "xy", 2), target);
    EXPECT_STREQ(target, "xy3");
}

TEST_F(HostStringServices, AtoiAsTheHostsSixteenBitInt) {
    struct Case {
        const char* text;
        int16_t value;
    };
    // Only the low 16 bits survive, read as signed: 70000 - 65536 = 4464, and 32768 becomes
    // -32768.
    const Case cases[] = {
        {"42", 42}, {"  -17x", -17}, {"+8", 8}, {"\t\n 5", 5}, {"", 0}, {"abc", 0},
        {"32767", 32767}, {"32768", -32768}, {"70000", 4464},   // wraps at 16 bits
    };
    for (const Case& c : cases) EXPECT_EQ(host::atoi(c.text), c.value) << c.text;
}

TEST_F(HostStringServices, CharacterClassesAndUpperCase) {
    struct Case {
        int16_t c;
        int16_t digit, xdigit, upper;
    };
    const Case cases[] = {
        {'0', 1, 1, '0'}, {'9', 1, 1, '9'}, {'a', 0, 1, 'A'}, {'F', 0, 1, 'F'}, {'g', 0, 0, 'G'},
        {'z', 0, 0, 'Z'}, {'/', 0, 0, '/'}, {':', 0, 0, ':'}, {-1, 0, 0, -1},
        {static_cast<int16_t>(static_cast<signed char>('\xe9')), 0, 0, static_cast<int16_t>(static_cast<signed char>('\xe9'))},
    };
    for (const Case& c : cases) {
        // The class tests may return any non-zero value for yes, so only the truth of the result
        // is compared; toupper's value must match exactly, also for negative codes.
        EXPECT_EQ(host::isdigit(c.c) != 0, c.digit != 0) << c.c;
        EXPECT_EQ(host::isxdigit(c.c) != 0, c.xdigit != 0) << c.c;
        EXPECT_EQ(host::toupper(c.c), c.upper) << c.c;
    }
}

TEST_F(HostStringServices, LongMultiplyKeepsThirtyTwoBits) {
    EXPECT_EQ(host::long_mul(100000, 3), 300000);
    EXPECT_EQ(host::long_mul(-7, 6), -42);
    EXPECT_EQ(host::long_mul(65536, 65536), 0) << "the product wraps at 32 bits";
}

TEST_F(HostStringServices, LogShowsTextAndArgumentRelativePointers) {
    const char text[] = "C:\\BBS\\X";
    host::strrchr(text, '\\');
    char buffer[16];
    host::strcpy(buffer, "ab");
    ASSERT_EQ(host().log().size(), 2u);
    // A pointer into an argument is logged as an offset from it, so the line does not depend on
    // addresses. The log escapes backslashes itself, and the C++ literal doubles them once more.
    EXPECT_EQ(host().log()[0], "strrchr(\"C:\\\\BBS\\\\X\", '\\\\') = arg1+6");
    EXPECT_EQ(host().log()[1], "strcpy(buf, \"ab\") = arg1 -> arg1=\"ab\"");
}

}  // namespace
}  // namespace tarn::test
