// hostDirectory over the stand-in host's data block and configuration record.
#include <gtest/gtest.h>

#include <string>

#include "dosutil/HostDirectory.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using tarn::BbsSetup;
using tarn::test::NativeHost;

// Each source has a path of its own, so a number that reads the wrong one shows in the result.
// Directory7 and the entry for 178 already end in a backslash, to show that it is not doubled.
BbsSetup directories() {
    BbsSetup setup;
    setup.systemDirectory = "C:\\BBS\\LANG";
    setup.directory7 = "C:\\BBS\\D7\\";
    setup.configDirectories = {
        {1287, "C:\\D1"}, {239, "C:\\D2"}, {117, "C:\\BBS\\TXT"}, {178, "C:\\D4\\"}, {545, "C:\\D6"},
        {300, "C:\\D8"},  {1214, "C:\\D9"}, {1428, "C:\\D10"},    {1489, "C:\\D11"},
    };
    return setup;
}

struct DirectoryCase {
    int16_t number;
    const char* expected;
};

TEST(DosutilHostDirectory, EveryNumberHasItsSourceAndATrailingBackslash) {
    // Number 5 shares the source of 2. Number 12, anything higher and negative numbers, out to
    // both ends of int16_t, fall back to the system directory that 0 gives.
    const DirectoryCase cases[] = {
        {0, "C:\\BBS\\LANG\\"},   {1, "C:\\D1\\"},  {2, "C:\\D2\\"},       {3, "C:\\BBS\\TXT\\"},
        {4, "C:\\D4\\"},          {5, "C:\\D2\\"},  {6, "C:\\D6\\"},       {7, "C:\\BBS\\D7\\"},
        {8, "C:\\D8\\"},          {9, "C:\\D9\\"},  {10, "C:\\D10\\"},     {11, "C:\\D11\\"},
        {12, "C:\\BBS\\LANG\\"},  {100, "C:\\BBS\\LANG\\"}, {-1, "C:\\BBS\\LANG\\"},
        {-32768, "C:\\BBS\\LANG\\"}, {32767, "C:\\BBS\\LANG\\"},
    };
    NativeHost host(directories());
    for (const DirectoryCase& c : cases) {
        std::string text;
        // runGuarded returns the text of a fault, so the empty string means the call ended
        // normally.
        EXPECT_EQ(host.runGuarded([&] { text = dosutil::hostDirectory(c.number); }), "");
        EXPECT_EQ(text, c.expected) << "directory " << c.number;
    }
}

TEST(DosutilHostDirectory, OneBufferThatTheNextCallOverwrites) {
    NativeHost host(directories());
    char* first = nullptr;
    char* second = nullptr;
    std::string firstText;
    EXPECT_EQ(host.runGuarded([&] {
        first = dosutil::hostDirectory(dosutil::kLanguageDirectory);
        // Copied before the second call, because that call rewrites the buffer first points to;
        // the last check reads the new text through the old pointer.
        firstText = first;
        second = dosutil::hostDirectory(dosutil::kDisplayFileDirectory);
    }), "");
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstText, "C:\\BBS\\LANG\\");
    EXPECT_STREQ(first, "C:\\BBS\\TXT\\");
}

struct LengthCase {
    std::string systemDirectory;
    std::string expected;
};

TEST(DosutilHostDirectory, EmptyAndOverlongDirectoriesGiveAnEmptyText) {
    // The capacity is 82: 80 characters, the added backslash and the terminating zero. With 81
    // characters the backslash leaves no room for the zero.
    const std::string longest(dosutil::kHostDirectoryCapacity - 2, 'L');   // 80: fits with its backslash
    const std::string tooLong(dosutil::kHostDirectoryCapacity - 1, 'L');
    const LengthCase cases[] = {
        {"", ""},                                // nothing is added to an empty directory
        {longest, longest + "\\"},
        {longest.substr(1) + "\\", longest.substr(1) + "\\"},
        {tooLong, ""},                           // not copied past the buffer, nor cut to another place
        {tooLong + "\\", ""},
    };
    for (const LengthCase& c : cases) {
        // The directory is part of the setup the host is built from, so each case needs its own
        // host.
        BbsSetup setup;
        setup.systemDirectory = c.systemDirectory;
        NativeHost host(setup);
        // Tells an empty result from a call that never assigned one.
        std::string text = "unset";
        EXPECT_EQ(host.runGuarded([&] { text = dosutil::hostDirectory(0); }), "");
        EXPECT_EQ(text, c.expected) << c.systemDirectory.size() << " characters";
    }
}

}  // namespace
