// _dos_findfirst/_dos_findnext: DOS wildcards, the search attribute as DOS
// honours it, and the 43-byte find block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "host/core/dos/DosFileSystem.h"
#include "runtime/HostServices.h"
#include "tests/support/NativeHostFixture.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {
namespace {

// Searches a small BBS directory through dos_findfirst and dos_findnext and compares names,
// attributes, stamps and error codes. SetUp lays out one file for each kind of attribute, a
// subdirectory and a host name too long for DOS. The FindEntry block carries both the current
// result and the state of the search, so it must go unchanged from one call to the next. Most name
// checks go through found, which runs a search to its end.
class HostFind : public NativeHostFixture {
protected:
    void SetUp() override {
        // Comes first, because the lines below use the host.
        NativeHostFixture::SetUp();
        const TempDrive& d = host().drive();
        d.write("BBS/PLAIN.TXT", "12345");
        d.write("BBS/NOEXT", "x");
        d.write("BBS/LOCKED.TXT", "x");
        d.setReadOnly("BBS/LOCKED.TXT", true);
        d.write("BBS/HIDDEN.TXT", "x");
        d.write("BBS/SYSTEM.SYS", "x");
        d.write("BBS/longfilename.text", "invisible to DOS");
        d.makeDirectory("BBS/SUBDIR");
        // Hidden and system are set through the DOS file system once the files exist, since
        // setAttributes takes the host path that find returns.
        setAttributes("C:\\BBS\\HIDDEN.TXT", kDosHidden | kDosArchive);
        setAttributes("C:\\BBS\\SYSTEM.SYS", kDosSystem | kDosArchive);
    }
    void setAttributes(const char* path, std::uint8_t attributes) {
        DosFileSystem& fs = host().core().files();
        ASSERT_EQ(fs.setAttributes(fs.find(path).host, attributes), kDosOk);
    }
    // Collects into a set, so the order of results is not checked here. The loop stops at any
    // non-zero result, so a bad path gives an empty set just like a search without matches.
    std::set<std::string> found(const char* pattern, uint16_t attributes) {
        std::set<std::string> names;
        host::FindEntry entry{};
        for (uint16_t r = host::dos_findfirst(pattern, attributes, &entry); r == 0; r = host::dos_findnext(&entry))
            names.insert(entry.name);
        return names;
    }
};

TEST_F(HostFind, TheSearchAttributeAddsHiddenSystemAndDirectories) {
    using Names = std::set<std::string>;
    struct Case {
        uint16_t attributes;
        Names names;
    };
    const Names normal = {"PLAIN.TXT", "NOEXT", "LOCKED.TXT"};
    auto with = [&](Names extra) {
        Names all = normal;
        all.insert(extra.begin(), extra.end());
        return all;
    };
    // Hidden, system and directory entries need their bit, while read-only and archive bits change
    // nothing: LOCKED.TXT shows up under 0x00. 0x37 is every attribute bit except volume.
    const Case cases[] = {
        {0x00, normal},
        {kDosReadOnly | kDosArchive, normal},
        {kDosHidden, with({"HIDDEN.TXT"})},
        {kDosSystem, with({"SYSTEM.SYS"})},
        {kDosDirectory, with({".", "..", "SUBDIR"})},
        {0x37, with({"HIDDEN.TXT", "SYSTEM.SYS", ".", "..", "SUBDIR"})},
        {kDosVolume, {}},   // volume labels only: the drive has none
    };
    for (const Case& c : cases) EXPECT_EQ(found("C:\\BBS\\*.*", c.attributes), c.names) << c.attributes;
}

TEST_F(HostFind, WildcardsMatchAsDosDoes) {
    using Names = std::set<std::string>;
    struct Case {
        const char* pattern;
        Names names;
    };
    // The searches run with attribute 0, so HIDDEN.TXT and SUBDIR stay out even where the pattern
    // fits. Five '?' take PLAIN and NOEXT but not LOCKED, which has six letters.
    const Case cases[] = {
        {"C:\\BBS\\*.TXT", {"PLAIN.TXT", "LOCKED.TXT"}},
        {"C:\\BBS\\*", {"NOEXT"}},   // "*" is a name without an extension
        {"C:\\BBS\\?????.*", {"PLAIN.TXT", "NOEXT"}},   // '?' also matches the blank padding
        {"c:\\bbs\\plain.txt", {"PLAIN.TXT"}},
        {"C:\\BBS\\P*.T*", {"PLAIN.TXT"}},
        {"C:\\BBS\\LONGFILE.TEX", {}},   // a host name DOS could not have made stays invisible
        {"C:\\BBS\\NOTHERE.*", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.pattern, 0), c.names) << c.pattern;
}

TEST_F(HostFind, ResultsAreZeroOnSuccessAndDosErrorsOtherwise) {
    host::FindEntry entry{};
    EXPECT_EQ(host::dos_findfirst("C:\\BBS\\PLAIN.TXT", 0, &entry), 0);
    EXPECT_EQ(host::dos_findnext(&entry), kDosNoMoreFiles);
    // A directory without a match gives the same code as the end of a search; a missing directory
    // has its own.
    EXPECT_EQ(host::dos_findfirst("C:\\BBS\\NONE.TXT", 0, &entry), kDosNoMoreFiles);
    EXPECT_EQ(host::dos_findfirst("C:\\NODIR\\*.*", 0, &entry), kDosPathNotFound);
}

TEST_F(HostFind, TheBlockHoldsAttributeStampSizeAndName) {
    host().drive().setModified("BBS/LOCKED.TXT", tarn::test::localTime(2021, 3, 4, 5, 6, 8));
    host::FindEntry entry{};
    ASSERT_EQ(host::dos_findfirst("C:\\BBS\\LOCKED.TXT", 0, &entry), 0);
    EXPECT_EQ(entry.attribute, kDosReadOnly | kDosArchive);
    // The year since 1980 sits above nine bits of month and day: 41 * 512 + 3 * 32 + 4 = 21092.
    EXPECT_EQ(entry.date, (2021 - 1980) * 512 + 3 * 32 + 4);
    // Seconds are stored in steps of two, so an even number is needed for an exact match: 5 * 2048
    // + 6 * 32 + 4 = 10436.
    EXPECT_EQ(entry.time, 5 * 2048 + 6 * 32 + 8 / 2);
    EXPECT_EQ(entry.size, 1u);
    EXPECT_STREQ(entry.name, "LOCKED.TXT");
    ASSERT_EQ(host::dos_findfirst("C:\\BBS\\PLAIN.TXT", 0, &entry), 0);
    EXPECT_EQ(entry.size, 5u);
    EXPECT_EQ(entry.attribute, kDosArchive);
}

TEST_F(HostFind, DeletingWhileSearchingSkipsNothing) {
    // The way deleteFiles works: delete each entry as it is found.
    host::FindEntry entry{};
    std::vector<std::string> deleted;
    char path[64];
    for (uint16_t r = host::dos_findfirst("C:\\BBS\\*.TXT", 0, &entry); r == 0; r = host::dos_findnext(&entry)) {
        host::sprintf(path, "C:\\BBS\\%s", entry.name);
        // unlink would refuse a read-only file, so it is passed over and the search goes on.
        if (entry.attribute & kDosReadOnly) continue;
        ASSERT_EQ(host::unlink(path), 0);
        deleted.push_back(entry.name);
    }
    EXPECT_EQ(deleted, std::vector<std::string>({"PLAIN.TXT"}));
    EXPECT_EQ(found("C:\\BBS\\*.TXT", 0), std::set<std::string>({"LOCKED.TXT"}));
}

TEST_F(HostFind, TwoSearchesRunSideBySide) {
    host().drive().write("OTHER/ONE.A", "1");
    host().drive().write("OTHER/TWO.A", "2");
    host::FindEntry outer{};
    host::FindEntry inner{};
    std::vector<std::string> seen;
    for (uint16_t r = host::dos_findfirst("C:\\OTHER\\*.A", 0, &outer); r == 0; r = host::dos_findnext(&outer)) {
        // Restarts the inner search while the outer one is under way. If they shared state, the
        // outer search would lose its place and miss TWO.A.
        ASSERT_EQ(host::dos_findfirst("C:\\BBS\\*.TXT", 0, &inner), 0);
        seen.push_back(std::string(outer.name) + "+" + inner.name);
    }
    // The inner name is LOCKED.TXT both times, because it comes before PLAIN.TXT in name order.
    EXPECT_EQ(seen, std::vector<std::string>({"ONE.A+LOCKED.TXT", "TWO.A+LOCKED.TXT"}));
}

TEST_F(HostFind, AFindBlockTheHostNeverFilledFindsNothing) {
    host::FindEntry garbage;
    // Fills the block with a pattern that belongs to no search, so dos_findnext has to recognise
    // that and report the end.
    std::memset(&garbage, 0x5A, sizeof garbage);
    EXPECT_EQ(host::dos_findnext(&garbage), kDosNoMoreFiles);
}

}  // namespace
}  // namespace tarn::test
