// The file helpers natively over a temporary drive C: of the stand-in host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostio/FileHelpers.h"
#include "hostio/PathHelpers.h"
#include "tests/support/NativeHostFixture.h"
#include "tests/support/TempDrive.h"

namespace {

using tarn::test::NativeHostFixture;

// Runs the file helpers on files of the fixture's temporary drive and checks their return values,
// the files and attributes left behind, and in places which DOS services were called. Helper calls
// go through guarded(), which runs them under the host and fails the test if the host reports an
// error. The delete tests that judge the log clear it once their files are prepared, so the lines
// they see come from the helper. Their length cases sit directly on both sides of a buffer limit.
constexpr uint16_t kReadOnly = 0x01;
constexpr uint16_t kHidden = 0x02;

// Adds a way to run a helper under the host and get its value back, a search of the call log, and
// a short form for times within one month.
class FileHelpers : public NativeHostFixture {
protected:
    template <typename F>
    auto guarded(F&& f) {
        // runGuarded reports only an error text, so the value comes out through this captured
        // variable. It starts at zero and stays so if the body is cut short, in which case the
        // check on the error text fails. The callable has to return a value, as a void result
        // could not be declared here.
        decltype(f()) result{};
        EXPECT_EQ(host().runGuarded([&] { result = f(); }), "");
        return result;
    }
    bool logHas(const std::string& service) {
        for (const std::string& line : host().log()) {
            // Matches only at the start of the line. The added "(" keeps a service from being
            // found by the beginning of a longer name: "int86" does not match "int86x(".
            if (line.rfind(service + "(", 0) == 0) return true;
        }
        return false;
    }
    // Local time of a day in March 2024, as the host packs it.
    static long long at(int day, int hour, int minute, int second) {
        return tarn::test::localTime(2024, 3, day, hour, minute, second);
    }
};

TEST_F(FileHelpers, FileExistsForFilesAndDirectoriesOnly) {
    host().drive().write("BBS\\NODE1.RA", "x");
    struct Case {
        const char* path;
        int16_t expected;
    } cases[] = {
        {"C:\\BBS\\NODE1.RA", 1},
        {"C:\\bbs\\node1.ra", 1},   // DOS names are case-blind
        {"C:\\BBS", 1},
        {"C:\\BBS\\NODE2.RA", 0},
        {"C:\\NONE\\NODE1.RA", 0},
    };
    // A missing file and a missing directory on the way to it give the same 0, so a caller cannot
    // tell them apart.
    for (const Case& c : cases) EXPECT_EQ(guarded([&] { return hostio::fileExists(c.path); }), c.expected) << c.path;
}

TEST_F(FileHelpers, FileAttributesGetsAndSetsThroughDos) {
    host().drive().write("A.TXT", "a");
    host().drive().write("RO.TXT", "r");
    host().drive().setReadOnly("RO.TXT", true);
    // The third argument matters only when setting, so a get passes 0. Just the read-only bit is
    // at issue here, hence the mask.
    EXPECT_EQ(guarded([] { return hostio::fileAttributes("C:\\A.TXT", hostio::kGetAttributes, 0); }) & kReadOnly, 0);
    EXPECT_EQ(guarded([] { return hostio::fileAttributes("C:\\RO.TXT", hostio::kGetAttributes, 0); }) & kReadOnly,
              kReadOnly);
    // A set is judged only against -1, the failure value. The get that follows must return exactly
    // 0x02, which shows that the new attributes replace the old ones.
    EXPECT_NE(guarded([] { return hostio::fileAttributes("C:\\A.TXT", hostio::kSetAttributes, kHidden); }), -1);
    EXPECT_EQ(guarded([] { return hostio::fileAttributes("C:\\A.TXT", hostio::kGetAttributes, 0); }), kHidden);
    EXPECT_EQ(guarded([] { return hostio::fileAttributes("C:\\NONE.TXT", hostio::kGetAttributes, 0); }), -1);
    EXPECT_EQ(guarded([] { return hostio::fileAttributes("C:\\NONE.TXT", hostio::kSetAttributes, 0); }), -1);
    EXPECT_TRUE(logHas("int86x"));
}

TEST_F(FileHelpers, ChangeFileModeOnlyEverClearsReadOnly) {
    struct Case {
        const char* name;
        bool readOnly;
        uint16_t permissions;
        int16_t result;
        bool readOnlyAfter;
    } cases[] = {
        {"RW1.TXT", true, hostio::kPermissionWrite | hostio::kPermissionRead, 0, false},
        {"RW2.TXT", true, hostio::kPermissionWrite, 0, false},
        {"R1.TXT", true, hostio::kPermissionRead, 0, true},    // without write permission nothing changes
        {"R2.TXT", false, hostio::kPermissionRead, 0, false},  // and read-only is never set
        {"R3.TXT", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        host().drive().write(c.name, "x");
        host().drive().setReadOnly(c.name, c.readOnly);
        std::string path = std::string("C:\\") + c.name;
        // A result of 0 does not mean that something changed: R1.TXT returns 0 and stays
        // read-only, because only the write permission leads to clearing the bit.
        EXPECT_EQ(guarded([&] { return hostio::changeFileMode(path.c_str(), c.permissions); }), c.result) << c.name;
        // A failed read would give -1, which has the read-only bit set, so it fails the cases that
        // expect the bit to be clear.
        int16_t after = guarded([&] { return hostio::fileAttributes(path.c_str(), hostio::kGetAttributes, 0); });
        EXPECT_EQ((after & kReadOnly) != 0, c.readOnlyAfter) << c.name;
    }
    EXPECT_EQ(guarded([] { return hostio::changeFileMode("C:\\NONE.TXT", hostio::kPermissionWrite); }), -1);
}

TEST_F(FileHelpers, ChangeFileModeKeepsTheOtherAttributes) {
    host().drive().write("H.TXT", "x");
    // The file starts as 0x02 | 0x01 = 0x03. Clearing read-only must leave 0x02, so the helper has
    // to write back the other bits it read and not a plain zero.
    guarded([] { return hostio::fileAttributes("C:\\H.TXT", hostio::kSetAttributes, kHidden | kReadOnly); });
    EXPECT_EQ(guarded([] { return hostio::changeFileMode("C:\\H.TXT", 0x0180); }), 0);
    EXPECT_EQ(guarded([] { return hostio::fileAttributes("C:\\H.TXT", hostio::kGetAttributes, 0); }), kHidden);
}

TEST_F(FileHelpers, CompareFileTimesComparesDateThenTimeToTwoSeconds) {
    struct Case {
        const char* what;
        long long first;
        long long second;
        int16_t expected;
    } cases[] = {
        {"same two-second step", at(10, 10, 0, 0), at(10, 10, 0, 1), 0},
        {"identical", at(10, 10, 0, 0), at(10, 10, 0, 0), 0},
        {"first two seconds later", at(10, 10, 0, 2), at(10, 10, 0, 0), -1},
        {"first later in the day", at(10, 11, 0, 0), at(10, 10, 59, 58), -1},
        {"first a later date, earlier time of day", at(11, 9, 0, 0), at(10, 23, 0, 0), -1},
        {"first older", at(10, 9, 0, 0), at(10, 10, 0, 0), 1},
        {"first an earlier date, later time of day", at(9, 23, 0, 0), at(10, 1, 0, 0), 1},
    };
    host().drive().write("LANG\\ENGLISH.TLI", "i");
    host().drive().write("LANG\\ENGLISH.TWL", "l");
    for (const Case& c : cases) {
        // Both files are written once before the loop and only their times change here, as the
        // contents play no part in the comparison.
        host().drive().setModified("LANG\\ENGLISH.TLI", c.first);
        host().drive().setModified("LANG\\ENGLISH.TWL", c.second);
        // The sign tells the age of the first file: -1 newer, 1 older, 0 the same. DOS keeps
        // seconds in steps of two, so 10:00:00 and 10:00:01 are equal. The date decides first: day
        // 11 at 9:00 is newer than day 10 at 23:00, though its time of day is smaller.
        EXPECT_EQ(guarded([] { return hostio::compareFileTimes("C:\\LANG\\ENGLISH.TLI", "C:\\LANG\\ENGLISH.TWL"); }),
                  c.expected)
            << c.what;
    }
}

TEST_F(FileHelpers, CompareFileTimesCountsAMissingFileAsOlder) {
    host().drive().write("A.TWL", "l");
    // Whichever file is missing, the answer never says "up to date".
    EXPECT_EQ(guarded([] { return hostio::compareFileTimes("C:\\NONE.TLI", "C:\\A.TWL"); }), 1);
    // The existing file comes first here and the answer is still 1. Swapping the arguments
    // therefore does not flip the sign when a file is missing, and code that sorts by this result
    // must not expect it to.
    EXPECT_EQ(guarded([] { return hostio::compareFileTimes("C:\\A.TWL", "C:\\NONE.TLI"); }), 1);
    EXPECT_EQ(guarded([] { return hostio::compareFileTimes("C:\\NONE.TLI", "C:\\NONE.TWL"); }), 1);
}

TEST_F(FileHelpers, DeleteFilesDeletesFilesButNotDirectories) {
    const tarn::test::TempDrive& d = host().drive();
    d.write("MSG\\NODE1.RA", "1");
    d.write("MSG\\NODE2.RA", "2");
    d.write("MSG\\KEEP.TXT", "k");
    d.write("MSG\\HIDDEN.RA", "h");
    d.write("MSG\\RO.RA", "r");
    d.makeDirectory("MSG\\SUB.RA");
    d.setReadOnly("MSG\\RO.RA", true);
    guarded([] { return hostio::fileAttributes("C:\\MSG\\HIDDEN.RA", hostio::kSetAttributes, kHidden); });
    // The pattern also matches the hidden file, the read-only file and the directory SUB.RA. The
    // first two must go, while the directory is passed over without turning the result into a
    // failure.
    EXPECT_EQ(guarded([] { return hostio::deleteFiles("C:\\MSG\\*.RA"); }), 0);
    EXPECT_FALSE(d.exists("MSG\\NODE1.RA"));
    EXPECT_FALSE(d.exists("MSG\\NODE2.RA"));
    EXPECT_FALSE(d.exists("MSG\\HIDDEN.RA"));
    EXPECT_FALSE(d.exists("MSG\\RO.RA"));
    EXPECT_TRUE(d.exists("MSG\\SUB.RA"));
    EXPECT_TRUE(d.exists("MSG\\KEEP.TXT"));
}

TEST_F(FileHelpers, DeleteFilesOnOneFileClearsReadOnlyAndUnlinks) {
    host().drive().write("DOROZ\\NODE1.RA", "hello");
    host().drive().setReadOnly("DOROZ\\NODE1.RA", true);
    host().clearLog();
    // The pattern is in lower case while the file was written in upper case, so this also relies
    // on DOS names ignoring case.
    EXPECT_EQ(guarded([] { return hostio::deleteFiles("C:\\DOROZ\\node1.ra"); }), 0);
    EXPECT_FALSE(host().drive().exists("DOROZ\\NODE1.RA"));
    // Find-first, the read-only bit read and cleared, then the unlink.
    std::vector<std::string> order;
    for (const std::string& line : host().log()) {
        for (const char* service : {"_dos_findfirst(", "int86x(", "unlink(", "_dos_findnext("}) {
            // Keeps only the four services whose order matters, so other calls in the log do not
            // disturb the comparison.
            if (line.rfind(service, 0) == 0) order.push_back(service);
        }
    }
    // The first int86x reads the attributes and the second writes them without read-only, which
    // must come before the unlink. The closing find-next shows that the search goes on even when
    // the pattern names a single file.
    EXPECT_EQ(order, (std::vector<std::string>{"_dos_findfirst(", "int86x(", "int86x(", "unlink(", "_dos_findnext("}));
}

TEST_F(FileHelpers, DeleteFilesWithoutMatchOrSeparator) {
    host().drive().write("NODE1.RA", "x");
    host().drive().write("DOROZ\\OTHER.RA", "y");
    // Finding nothing counts as success. The file of the same name in the root must survive, as
    // the directory part of the pattern limits the search.
    EXPECT_EQ(guarded([] { return hostio::deleteFiles("C:\\DOROZ\\NODE1.RA"); }), 0);
    EXPECT_TRUE(host().drive().exists("DOROZ\\OTHER.RA"));
    EXPECT_TRUE(host().drive().exists("NODE1.RA"));
    EXPECT_EQ(guarded([] { return hostio::deleteFiles("C:\\NONE\\*.*"); }), 0);
    // No separator: the current directory (the root), by ".\".
    EXPECT_EQ(guarded([] { return hostio::deleteFiles("NODE1.RA"); }), 0);
    EXPECT_FALSE(host().drive().exists("NODE1.RA"));
}

// A DOS path of nested 8.3 directories, exactly length characters long up to
// and including its last backslash.
std::string nestedDirectory(std::size_t length) {
    // One step adds nine characters, eight letters and a backslash. For length 79 the loop stops
    // at 3 + 8 * 9 = 75, and the last four characters become "XXX\".
    std::string path = "C:\\";
    while (path.size() + 9 <= length) path += "ABCDEFGH\\";
    // At most 8 is left after the loop. A remainder of 1 has no room for a name and its backslash,
    // so the path comes back one short; the callers assert the size for that reason. The length
    // must be at least 3, or this subtraction wraps.
    std::size_t rest = length - path.size();
    if (rest >= 2) path += std::string(rest - 1, 'X') + "\\";
    return path;
}

TEST_F(FileHelpers, DeleteFilesRefusesPathsTooLongForItsBuffers) {
    // The pattern has to fit directoryPart's 82 bytes and its directory the
    // 80-byte prefix; a pattern that does not is refused before any search, and
    // nothing is deleted.
    struct Case {
        std::size_t directoryLength;
        const char* name;
        int16_t expected;
    } cases[] = {
        {hostio::kDeletePrefixCapacity, "A", -1},        // the prefix would not fit
        {hostio::kDeletePrefixCapacity - 1, "A", 0},
        {hostio::kDirectoryPartCapacity - 12, "ABCDEFGH.ABC", -1},   // 82 characters in all
        {hostio::kDirectoryPartCapacity - 13, "ABCDEFGH.ABC", 0},
    };
    // With capacities of 80 and 82 bytes the directories are 80, 79, 70 and 69 characters long. A
    // directory of 79 and its NUL just fill the prefix. With the 12-character name, 70 makes 82
    // characters and leaves no byte for the NUL, while 69 makes 81 and fits.
    for (const Case& c : cases) {
        std::string directory = nestedDirectory(c.directoryLength);
        ASSERT_EQ(directory.size(), c.directoryLength);
        // Cuts off "C:\", since the drive's own functions take paths relative to its root.
        std::string relative = directory.substr(3) + c.name;
        host().drive().write(relative, "x");
        std::string pattern = directory + c.name;
        host().clearLog();
        EXPECT_EQ(guarded([&] { return hostio::deleteFiles(pattern.c_str()); }), c.expected) << pattern;
        EXPECT_EQ(host().drive().exists(relative), c.expected == -1) << pattern;
        // A refused pattern must not even start a search, so the missing find-first tells a
        // refusal from a search that failed later.
        EXPECT_EQ(logHas("_dos_findfirst"), c.expected == 0) << pattern;
    }
}

host::FindEntry entryNamed(const char* name, uint8_t attribute = 0) {
    // The zeroed entry supplies the NUL after a shorter name; strncpy adds none when the name
    // fills the whole field.
    host::FindEntry entry{};
    std::strncpy(entry.name, name, sizeof entry.name);
    entry.attribute = attribute;
    return entry;
}

TEST_F(FileHelpers, DeleteFoundFileSkipsDotsAndDirectories) {
    host().drive().write("D\\X.RA", "x");
    struct Case {
        host::FindEntry entry;
        int16_t expected;
    } cases[] = {
        {entryNamed("."), 0},
        {entryNamed(".."), 0},
        {entryNamed("X.RA", host::kAttrDirectory), 0},
    };
    host().clearLog();
    // X.RA is a plain file on the drive, but its entry says directory, and it is skipped. The
    // attribute in the entry decides, not a fresh look at the disk. Skipped entries give 0, just
    // as deleted ones do.
    for (const Case& c : cases) EXPECT_EQ(guarded([&] { return hostio::deleteFoundFile("C:\\D\\", c.entry); }), c.expected);
    EXPECT_FALSE(logHas("unlink"));
    EXPECT_TRUE(host().drive().exists("D\\X.RA"));
    EXPECT_EQ(guarded([] { return hostio::deleteFoundFile("C:\\D\\", entryNamed("X.RA")); }), 0);
    EXPECT_FALSE(host().drive().exists("D\\X.RA"));
    // An entry whose file is gone is a failure here, unlike a pattern without a match in
    // deleteFiles, which gives 0.
    EXPECT_EQ(guarded([] { return hostio::deleteFoundFile("C:\\D\\", entryNamed("GONE.RA")); }), -1);
}

TEST_F(FileHelpers, DeleteFoundFileNeverBuildsANamePastItsBuffer) {
    // Prefix and name of 81 characters fit the 82-byte buffer; 82 do not.
    std::string fits = nestedDirectory(hostio::kFoundNameCapacity - 1 - 12);
    std::string tooLong = nestedDirectory(hostio::kFoundNameCapacity - 12);
    ASSERT_EQ(fits.size() + 12, hostio::kFoundNameCapacity - 1u);
    ASSERT_EQ(tooLong.size() + 12, hostio::kFoundNameCapacity + 0u);
    host().drive().write(fits.substr(3) + "ABCDEFGH.ABC", "x");
    // The file really exists under the overlong path, so the -1 below comes from the length and
    // not from a missing file.
    host().drive().write(tooLong.substr(3) + "ABCDEFGH.ABC", "x");
    host::FindEntry entry = entryNamed("ABCDEFGH.ABC");
    host().clearLog();
    EXPECT_EQ(guarded([&] { return hostio::deleteFoundFile(tooLong.c_str(), entry); }), -1);
    EXPECT_FALSE(logHas("unlink"));
    EXPECT_TRUE(host().drive().exists(tooLong.substr(3) + "ABCDEFGH.ABC"));
    EXPECT_EQ(guarded([&] { return hostio::deleteFoundFile(fits.c_str(), entry); }), 0);
    EXPECT_FALSE(host().drive().exists(fits.substr(3) + "ABCDEFGH.ABC"));
    // A name the host left without its NUL is not read past its field.
    host::FindEntry unterminated{};
    // The attribute stays 0 from the initialiser, so the entry counts as a plain file and is not
    // skipped before its name is looked at.
    std::memset(unterminated.name, 'N', sizeof unterminated.name);
    EXPECT_EQ(guarded([&] { return hostio::deleteFoundFile("C:\\", unterminated); }), -1);
}

}  // namespace
