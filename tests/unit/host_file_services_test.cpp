// FILE services, unlink and access over the DOS file system model, as the
// plug-in relies on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/core/dos/HostFiles.h"
#include "runtime/HostServices.h"
#include "tests/support/NativeHostFixture.h"

namespace tarn::test {
namespace {

// Calls the host:: file functions as a plug-in would and checks their results against files laid
// out on the fixture's temporary drive. A test writes its files first, then opens them by DOS path
// and passes the HostFile it gets to the reading, seeking and closing calls. Failures are provoked
// by number: the set-up names the n-th open or read, and the host makes that one fail. The last
// test goes below these functions and drives HostFiles directly, to tell a read error from the end
// of a file.
class HostFileServices : public NativeHostFixture {
protected:
    const TempDrive& drive() { return host().drive(); }
};

// The host name is in mixed case, so none of the paths matches it letter for letter. The paths
// that open also vary the drive letter, the slashes and the dots; the failing ones miss the file,
// the directory or the drive.
TEST_F(HostFileServices, OpenFindsNamesCaseInsensitivelyAndGivesNullWhenAbsent) {
    drive().write("BBS/Node1.Ra", "x");
    struct Case {
        const char* path;
        bool opens;
    };
    const Case cases[] = {
        {"C:\\BBS\\NODE1.RA", true}, {"c:\\bbs\\node1.ra", true}, {"\\BBS\\NODE1.RA", true},
        {"BBS/node1.ra", true},      {"C:\\BBS\\..\\BBS\\.\\NODE1.RA", true},
        {"C:\\..\\BBS\\NODE1.RA", true},   // ".." never leaves the drive
        {"C:\\BBS\\NODE2.RA", false}, {"C:\\NOPE\\NODE1.RA", false}, {"D:\\BBS\\NODE1.RA", false},
        {"C:\\BBS", false},   // a directory is not a file
    };
    for (const Case& c : cases) {
        host::HostFile f = host::fopen(c.path, "rb");
        EXPECT_EQ(!f.isNull(), c.opens) << c.path;
        if (!f.isNull()) EXPECT_EQ(host::fclose(f), 0);
    }
    EXPECT_TRUE(host::fopen("C:\\BBS\\NODE1.RA", "q").isNull()) << "a mode the library rejects";
}

TEST_F(HostFileServices, TextModeTurnsCrLfIntoLfAndBinaryModeDoesNot) {
    // The lone CR inside the second line must survive text mode, and the last line has no line
    // end, so fgets returns it without one.
    drive().write("MSG.TXT", "one\r\ntwo\rthree\r\n\r\nend");
    char line[32];
    host::HostFile text = host::fopen("C:\\MSG.TXT", "r");
    ASSERT_FALSE(text.isNull());
    const char* expected[] = {"one\n", "two\rthree\n", "\n", "end"};
    for (const char* e : expected) {
        // On success fgets returns the very buffer it was given, so the pointer is compared as
        // well as the text.
        ASSERT_EQ(host::fgets(line, sizeof line, text), line);
        EXPECT_STREQ(line, e);
    }
    host::fclose(text);
    host::HostFile binary = host::fopen("C:\\MSG.TXT", "rb");
    ASSERT_EQ(host::fgets(line, sizeof line, binary), line);
    EXPECT_STREQ(line, "one\r\n");
    host::fclose(binary);
}

TEST_F(HostFileServices, FgetsLeavesTheBufferUntouchedAtTheEnd) {
    drive().write("A.TXT", "abcdefgh");
    host::HostFile f = host::fopen("C:\\A.TXT", "rt");
    // Six bytes hold five characters and the terminator, so the eight characters arrive as "abcde"
    // and "fgh".
    char buffer[6];
    ASSERT_EQ(host::fgets(buffer, sizeof buffer, f), buffer);
    EXPECT_STREQ(buffer, "abcde") << "size - 1 characters";
    EXPECT_EQ(host::feof(f), 0);
    // This call runs into the end of the file but has characters to give, so it still succeeds;
    // the next one finds nothing and returns null.
    ASSERT_EQ(host::fgets(buffer, sizeof buffer, f), buffer);
    EXPECT_STREQ(buffer, "fgh");
    // Six bytes fill the whole buffer, terminator included, so a change to any byte before the
    // terminator shows in the comparison below.
    std::memcpy(buffer, "KEEP!", 6);
    EXPECT_EQ(host::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "KEEP!");
    EXPECT_NE(host::feof(f), 0);
    host::fclose(f);
}

TEST_F(HostFileServices, FgetcFreadAndFseek) {
    // Offsets, for the seeks below: A 0, B 1, CR 2, LF 3, C 4, D 5. Seeks count these bytes, not
    // the characters text mode delivers.
    drive().write("B.BIN", "AB\r\nCD");
    host::HostFile f = host::fopen("C:\\B.BIN", "r");
    EXPECT_EQ(host::fgetc(f), 'A');
    EXPECT_EQ(host::fgetc(f), 'B');
    EXPECT_EQ(host::fgetc(f), '\n') << "text mode";
    char bytes[8] = {};
    // Asks for eight and gets the two that are left. The zeroed array keeps the result a
    // terminated string.
    EXPECT_EQ(host::fread(bytes, 1, 8, f), 2);
    EXPECT_STREQ(bytes, "CD");
    EXPECT_EQ(host::fgetc(f), host::kEof);
    EXPECT_NE(host::feof(f), 0);
    EXPECT_EQ(host::fseek(f, 1, host::kSeekSet), 0);
    EXPECT_EQ(host::feof(f), 0) << "a seek clears the end-of-file flag";
    EXPECT_EQ(host::fgetc(f), 'B');
    // Two back from the end of six bytes is offset 4, the C.
    EXPECT_EQ(host::fseek(f, -2, host::kSeekEnd), 0);
    EXPECT_EQ(host::fgetc(f), 'C');
    // The position is 5 after reading C, so ten back would be -5. The call is refused and D is
    // still the next character.
    EXPECT_NE(host::fseek(f, -10, host::kSeekCur), 0) << "before the start";
    EXPECT_EQ(host::fgetc(f), 'D') << "a refused seek leaves the position";
    char pairs[8] = {};
    host::fseek(f, 0, host::kSeekSet);
    // Text mode delivers five characters, A, B, LF, C and D, which make two items of two and one
    // left over.
    EXPECT_EQ(host::fread(pairs, 2, 3, f), 2) << "whole items only: AB, \\nC; D is a partial item";
    EXPECT_EQ(host::setvbuf(f, nullptr, host::kIoFullBuffering, 512), 0);
    EXPECT_EQ(host::fclose(f), 0);
}

TEST_F(HostFileServices, FreadOfAHugeCountReadsWhatTheFileHas) {
    drive().write("S.BIN", "CD");
    host::HostFile f = host::fopen("C:\\S.BIN", "rb");
    char bytes[8] = {};
    // Starts at 1 so that the 0 expected below must come from the call.
    uint16_t items = 1;
    // size * count is almost 4 GiB: the host reads what the file has and does not fail.
    EXPECT_EQ(host().runGuarded([&] { items = host::fread(bytes, 0xFFFF, 0xFFFF, f); }), "");
    // The two bytes do arrive, but one item is 65535 bytes long, so the count stays 0. The array
    // has just eight bytes, so the host may store no more than the file holds.
    EXPECT_EQ(items, 0) << "no whole item";
    EXPECT_STREQ(bytes, "CD");
    EXPECT_EQ(host::fclose(f), 0);
}

// Covers the refusals first: a missing file, a read-only one, which must still exist afterwards,
// and a directory. The deletion that succeeds uses a lower-case path for an upper-case file.
TEST_F(HostFileServices, UnlinkFailsWithMinusOneAndSucceedsWithZero) {
    drive().write("BBS/GONE.RA", "x");
    drive().write("BBS/LOCKED.RA", "x");
    drive().setReadOnly("BBS/LOCKED.RA", true);
    drive().makeDirectory("BBS/SUB");
    EXPECT_EQ(host::unlink("C:\\BBS\\MISSING.RA"), -1);
    EXPECT_EQ(host::unlink("C:\\BBS\\LOCKED.RA"), -1) << "read-only, as DOS refuses";
    EXPECT_TRUE(drive().exists("BBS/LOCKED.RA"));
    EXPECT_EQ(host::unlink("C:\\BBS\\SUB"), -1) << "a directory";
    EXPECT_EQ(host::unlink("c:\\bbs\\gone.ra"), 0);
    EXPECT_FALSE(drive().exists("BBS/GONE.RA"));
}

TEST_F(HostFileServices, AccessAnswersZeroForAnExistingPath) {
    drive().write("BBS/NODE1.RA", "x");
    drive().write("BBS/RO.TXT", "x");
    drive().setReadOnly("BBS/RO.TXT", true);
    struct Case {
        const char* path;
        int16_t mode;
        int16_t expected;
    };
    // Mode 0 asks for existence, 2 for writing, 4 for reading and 6 for both. A directory passes
    // mode 0, though fopen refuses it, and the read-only file passes 4 but not 2.
    const Case cases[] = {
        {"C:\\BBS\\NODE1.RA", 0, 0}, {"C:\\BBS\\NODE2.RA", 0, -1}, {"C:\\BBS", 0, 0},
        {"C:\\BBS\\RO.TXT", 4, 0},   {"C:\\BBS\\RO.TXT", 2, -1},  {"C:\\BBS\\NODE1.RA", 6, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(host::access(c.path, c.mode), c.expected) << c.path << " " << c.mode;
}

TEST_F(HostFileServices, WritingModesRefuseAReadOnlyFile) {
    drive().write("RO.TXT", "x");
    drive().setReadOnly("RO.TXT", true);
    EXPECT_TRUE(host::fopen("C:\\RO.TXT", "w").isNull());
    // "r+" starts by reading but allows writing, so it is refused just like "w".
    EXPECT_TRUE(host::fopen("C:\\RO.TXT", "r+").isNull());
    host::HostFile reading = host::fopen("C:\\RO.TXT", "r");
    EXPECT_FALSE(reading.isNull());
    host::fclose(reading);
    host::HostFile made = host::fopen("C:\\new.txt", "w");
    ASSERT_FALSE(made.isNull());
    host::fclose(made);
    EXPECT_TRUE(drive().exists("NEW.TXT")) << "DOS makes names in upper case";
}

TEST_F(HostFileServices, HandlesAreNumberedByOrderOfOpening) {
    drive().write("A.TXT", "a\n");
    drive().write("B.TXT", "b\n");
    host::HostFile a = host::fopen("C:\\A.TXT", "r");
    host::HostFile b = host::fopen("C:\\B.TXT", "r");
    host::fclose(a);
    host::fclose(b);
    // A file keeps the number it got on opening, and its close is logged under it. The whole log
    // is compared, so an extra logged call would fail the test. Backslashes appear doubled in the
    // log, hence four in the source.
    const std::vector<std::string> expected = {
        "fopen(\"C:\\\\A.TXT\", \"r\") = FILE#1", "fopen(\"C:\\\\B.TXT\", \"r\") = FILE#2",
        "fclose(FILE#1) = 0", "fclose(FILE#2) = 0"};
    EXPECT_EQ(host().log(), expected);
}

class HostFileFailures : public NativeHostFixture {
protected:
    BbsSetup setup() override {
        BbsSetup s;
        // Opens are counted from 1, so the second one fails.
        s.host.failOpenAt = 2;
        return s;
    }
};

// The three calls are identical, so nothing but their order can explain the failure. The third
// shows that the failure does not last.
TEST_F(HostFileFailures, TheChosenOpenFails) {
    host().drive().write("A.TXT", "a");
    host::HostFile first = host::fopen("C:\\A.TXT", "r");
    host::HostFile second = host::fopen("C:\\A.TXT", "r");
    host::HostFile third = host::fopen("C:\\A.TXT", "r");
    EXPECT_FALSE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(third.isNull());
    host::fclose(first);
    host::fclose(third);
}

// The n-th read, whichever of fgets, fgetc and fread it is, fails as a DOS read
// error does: nothing read, the end flag clear, the buffer as it was; the reads
// before and after it work.
struct ReadFailureCase {
    const char* name;
    // Counted from 1 over the three functions together. The test makes four reads, so 5 means that
    // none fails.
    unsigned failReadAt;
    // The string also holds a '-' or 'E' for feof after each read except fread. "L-N-RC-" means:
    // line read, no end, fgetc failed, no end, fread whole, character read, no end.
    const char* expected;   // one letter a read: what each of the four reads gave
};

class HostReadFailures : public ::testing::TestWithParam<ReadFailureCase> {};

TEST_P(HostReadFailures, TheChosenReadFailsWithoutTheEnd) {
    BbsSetup setup;
    // Must be set before the host is built from setup.
    setup.host.failReadAt = GetParam().failReadAt;
    NativeHost host(setup);
    // Without a failure the reads take "ab\n", 'c', "def" and 'g'. The h is left over, so the end
    // is not reached and an 'E' in the outcome would be wrong.
    host.drive().write("A.TXT", "ab\ncdefgh");
    std::string outcome;
    EXPECT_EQ(host.runGuarded([&] {
        host::HostFile f = host::fopen("C:\\A.TXT", "r");
        char line[8] = "unset";
        // Gives '?' instead of 'N' if a failed fgets changed the buffer, which matches no expected
        // string.
        outcome += host::fgets(line, sizeof line, f) == nullptr ? (std::strcmp(line, "unset") == 0 ? "N" : "?") : "L";
        outcome += host::feof(f) ? "E" : "-";
        outcome += host::fgetc(f) == host::kEof ? "N" : "C";
        outcome += host::feof(f) ? "E" : "-";
        char bytes[3] = {};
        // One item of three bytes, so 'R' needs all three; a partial read would count as 'N'.
        outcome += host::fread(bytes, 3, 1, f) == 1 ? "R" : "N";
        outcome += host::fgetc(f) == host::kEof ? "N" : "C";
        outcome += host::feof(f) ? "E" : "-";
        host::fclose(f);
    }), "");
    EXPECT_EQ(outcome, GetParam().expected);
    const std::size_t errors = std::count_if(host.log().begin(), host.log().end(), [](const std::string& l) {
        return l.find("read error") != std::string::npos;
    });
    // The failure is logged once, at the chosen read, and not at all when the number lies beyond
    // the fourth.
    EXPECT_EQ(errors, GetParam().failReadAt <= 4 ? 1u : 0u);
}

const ReadFailureCase kReadFailureCases[] = {
    {"Fgets", 1, "N-C-RC-"},
    {"Fgetc", 2, "L-N-RC-"},
    {"Fread", 3, "L-C-NC-"},
    {"FgetcAfterFread", 4, "L-C-RN-"},
    {"None", 5, "L-C-RC-"},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Reads, HostReadFailures, ::testing::ValuesIn(kReadFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read that fails in this machine's file system (a directory opened as a file
// here fails every read) is an error, not the end of the file.
TEST(HostFilesReadError, AFailingReadSetsTheErrorFlagNotTheEnd) {
    TempDrive drive;
    drive.makeDirectory("DIR");
    NativeMemory memory(nullptr);
    HostFiles files;
    FileMode mode;
    mode.read = true;
    // Takes a host path, so the DOS lookup, which refuses to open a directory, is not involved.
    const Addr object = files.open(memory, drive.hostPath("DIR"), mode);
    ASSERT_NE(object, 0u);
    OpenFile* file = files.find(object);
    ASSERT_NE(file, nullptr);
    // An empty result does not say why no byte came; the two flags below do.
    EXPECT_FALSE(HostFiles::readByte(*file).has_value());
    EXPECT_TRUE(file->error);
    EXPECT_FALSE(file->eof);
    files.close(memory, object);
}

}  // namespace
}  // namespace tarn::test
