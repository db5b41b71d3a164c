// hostDirectory over the stand-in host's data block and configuration record.
#include <gtest/gtest.h>

#include <string>

#include "display/TextFileDisplay.h"
#include "hostio/HostDirectory.h"
#include "runtime/native/NativeAbi.h"
#include "terminal/OutputStream.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using tarn::BbsSetup;
using tarn::test::NativeHost;

// Checks how hostDirectory turns a number into a directory path: 7 has its own string in the data
// block, the others from 1 to 11 come from the configuration record, and the remaining numbers
// tried give the system directory. The path ends in a backslash unless it is empty, and null means
// that the host gave none or that it does not fit. This setup gives the sources different paths,
// so a mix-up shows in the text. The tests alter the setup or the data block and then call under
// runGuarded, whose empty result means no error.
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

TEST(HostDirectory, EveryNumberHasItsSourceAndATrailingBackslash) {
    // Directories 4 and 7 are set up with a backslash already and must not get a second one.
    // Numbers 2 and 5 share one source. Values outside 0 to 11, down to both ends of the 16-bit
    // range, fall back to directory 0.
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
        // Assigning to a std::string copies the text at once, before the next call can overwrite
        // the shared buffer.
        EXPECT_EQ(host.runGuarded([&] { text = hostio::hostDirectory(c.number); }), "");
        EXPECT_EQ(text, c.expected) << "directory " << c.number;
    }
}

TEST(HostDirectory, OneBufferThatTheNextCallOverwrites) {
    NativeHost host(directories());
    char* first = nullptr;
    char* second = nullptr;
    std::string firstText;
    EXPECT_EQ(host.runGuarded([&] {
        first = hostio::hostDirectory(hostio::kLanguageDirectory);
        // This copy has to be taken before the second call. Afterwards first still points at the
        // buffer but reads as the second directory, so a caller that needs two directories must
        // copy the first.
        firstText = first;
        second = hostio::hostDirectory(hostio::kDisplayFileDirectory);
    }), "");
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstText, "C:\\BBS\\LANG\\");
    EXPECT_STREQ(first, "C:\\BBS\\TXT\\");
}

struct LengthCase {
    std::string systemDirectory;
    const char* expected;   // null: no directory
};

TEST(HostDirectory, AnEmptyDirectoryStaysEmptyAndAnOverlongOneIsNone) {
    // The capacity is 82: 80 characters, the added backslash and the NUL fill it exactly. One
    // character more, as in tooLong, needs 83 bytes.
    const std::string longest(hostio::kHostDirectoryCapacity - 2, 'L');   // 80: fits with its backslash
    const std::string tooLong(hostio::kHostDirectoryCapacity - 1, 'L');
    const std::string longestWithBackslash = longest + "\\";
    const std::string shorterWithBackslash = longest.substr(1) + "\\";
    // The expected texts point into the strings above, which therefore have to outlive this table.
    const LengthCase cases[] = {
        {"", ""},                                // nothing is added to an empty directory
        {longest, longestWithBackslash.c_str()},
        {shorterWithBackslash, shorterWithBackslash.c_str()},
        {tooLong, nullptr},                      // not copied past the buffer, nor cut to another place
        {tooLong + "\\", nullptr},
        {std::string(1000, 'L'), nullptr},
    };
    for (const LengthCase& c : cases) {
        BbsSetup setup;
        setup.systemDirectory = c.systemDirectory;
        NativeHost host(setup);
        // Neither null nor an expected path, so a call that left the variable unassigned fails in
        // both branches.
        const char* text = "unset";
        EXPECT_EQ(host.runGuarded([&] { text = hostio::hostDirectory(0); }), "");
        if (c.expected == nullptr) {
            EXPECT_EQ(text, nullptr) << c.systemDirectory.size() << " characters";
        } else {
            ASSERT_NE(text, nullptr) << c.systemDirectory.size() << " characters";
            EXPECT_STREQ(text, c.expected) << c.systemDirectory.size() << " characters";
        }
    }
}

// A host that gives no configuration record, or no directory string, gives no
// directory: never the empty text that would name the current directory.
TEST(HostDirectory, ADirectoryTheHostDoesNotGiveIsNone) {
    NativeHost host(directories());
    // The host is built from a complete setup first and the pointers are removed afterwards, so
    // the nulls are the only difference from the first test.
    tw_native_data_block.configRecord = nullptr;
    tw_native_data_block.directory7 = nullptr;
    // Number 0 is left out because its system directory is still there; it is checked below,
    // before and after that pointer is removed too.
    for (int16_t number : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        const char* text = "unset";
        EXPECT_EQ(host.runGuarded([&] { text = hostio::hostDirectory(number); }), "");
        EXPECT_EQ(text, nullptr) << "directory " << number;
    }
    const char* system = nullptr;
    EXPECT_EQ(host.runGuarded([&] { system = hostio::hostDirectory(0); }), "");
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system, "C:\\BBS\\LANG\\");
    tw_native_data_block.systemDirectory = nullptr;
    EXPECT_EQ(host.runGuarded([&] { system = hostio::hostDirectory(0); }), "");
    EXPECT_EQ(system, nullptr);
}

// Without the display file directory, a prompt's display file is not opened,
// not even from the current directory where it is.
TEST(HostDirectory, NoDisplayFileDirectoryOpensNoDisplayFile) {
    NativeHost host(directories());
    // The file lies in the root, which is the current directory. If the missing directory were
    // taken as empty text, the name alone would find it and the greeting would reach the
    // transcript.
    host.drive().write("GREET.ASC", "hello\r\n");
    tw_native_data_block.configRecord = nullptr;
    int16_t result = -1;
    EXPECT_EQ(host.runGuarded([&] {
        terminal::OutputStream stream;
        result = display::showDisplayFile("GREET", nullptr, hostio::hostDirectory(hostio::kDisplayFileDirectory),
                                          &stream);
    }), "");
    EXPECT_EQ(result, display::DisplayNotOpened);
    EXPECT_EQ(host.transcript(), "");
    // Searching the log for the name with its dot also catches an attempt to open the file that
    // failed, which the empty transcript alone would not show.
    for (const std::string& line : host.log()) EXPECT_EQ(line.find("GREET."), std::string::npos) << line;
}

}  // namespace
