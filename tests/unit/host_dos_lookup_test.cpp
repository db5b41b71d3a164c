// Which host entry a DOS path names when several host names spell one 8.3
// name: the first in name order that DOS can use, whatever kind of entry holds
// the upper-case spelling; and every lookup sees the directory as it is now.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/core/dos/DosFileSystem.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

// Builds real directory trees on temporary drives and checks which host path DosFileSystem gives
// for a DOS path. Two tests run over kLookupCases: forEachLayout makes a drive, lets the case fill
// it through Layout, and hands the drive and a DosFileSystem over it to the test's check. The
// other tests lay out a drive by hand and follow it through changes, creation and "..". The cases
// need a host file system that tells upper from lower case, since several spellings of one name
// must exist side by side.
struct Layout {
    const TempDrive& drive;
    const fs::path& outside;
    void file(const char* relative) const { drive.write(relative, "x"); }
    // Makes the parent directories first, because mkfifo does not. A failed assertion here returns
    // from this helper alone, so the case still runs on, with the failure recorded.
    void fifo(const char* relative) const {
        fs::create_directories(drive.hostPath(relative).parent_path());
        ASSERT_EQ(::mkfifo(drive.hostPath(relative).c_str(), 0644), 0);
    }
    // A relative target is stored as given and resolves from the link's own directory: "TARGET.RA"
    // in BBS/NODE1.RA means BBS/TARGET.RA. The target need not exist.
    void link(const char* relative, const fs::path& target) const {
        fs::create_directories(drive.hostPath(relative).parent_path());
        fs::create_symlink(target, drive.hostPath(relative));
    }
};

// Three outcomes are possible: found set means the lookup succeeds; absent set means it fails but
// reports the entry it passed over; both null means it fails and reports no entry.
struct LookupCase {
    const char* name;
    std::function<void(const Layout&)> prepare;
    const char* dosPath;
    const char* found;    // the host path below the drive, or null: not found
    const char* absent;   // for not found, the entry DOS treats as absent, or null
};

// Name order is byte order, where upper-case letters come before lower-case ones, so an
// all-upper-case spelling is the first candidate whenever it exists.
const LookupCase kLookupCases[] = {
    {"the upper-case spelling", [](const Layout& l) { l.file("BBS/NODE1.RA"); }, "C:\\BBS\\NODE1.RA", "BBS/NODE1.RA",
     nullptr},
    {"a lower-case spelling, asked in mixed case", [](const Layout& l) { l.file("BBS/node1.ra"); },
     "C:\\bbs\\Node1.Ra", "BBS/node1.ra", nullptr},
    {"of two lower-case spellings, the first in name order",
     [](const Layout& l) {
         // Written first, yet it loses: 'N' (0x4E) sorts before 'n' (0x6E), so Node1.rA is the
         // answer. Order of creation must not count.
         l.file("BBS/node1.ra");
         l.file("BBS/Node1.rA");
     },
     "C:\\BBS\\NODE1.RA", "BBS/Node1.rA", nullptr},
    {"a FIFO in the upper-case spelling gives way to a file",
     [](const Layout& l) {
         l.fifo("BBS/NODE1.RA");
         l.file("BBS/node1.ra");
     },
     "C:\\BBS\\NODE1.RA", "BBS/node1.ra", nullptr},
    {"a link to nowhere in the upper-case spelling gives way to a file",
     [](const Layout& l) {
         // The relative target means BBS/missing, which is not made, so the link leads nowhere and
         // the next spelling in order, nODE1.RA, is taken.
         l.link("BBS/NODE1.RA", "missing");
         l.file("BBS/nODE1.RA");
     },
     "C:\\BBS\\NODE1.RA", "BBS/nODE1.RA", nullptr},
    {"a link out of the tree alone is absent",
     [](const Layout& l) {
         l.file("BBS/OTHER.RA");
         // The target exists but lies on the second temporary drive. The entry reported as absent
         // is the link itself, not what it points to.
         l.link("BBS/NODE1.RA", l.outside);
     },
     "C:\\BBS\\NODE1.RA", nullptr, "BBS/NODE1.RA"},
    {"a FIFO in a lower-case spelling alone is absent", [](const Layout& l) { l.fifo("BBS/node1.ra"); },
     "C:\\BBS\\NODE1.RA", nullptr, "BBS/node1.ra"},
    {"a link inside the tree counts in the upper-case spelling",
     [](const Layout& l) {
         l.file("BBS/TARGET.RA");
         l.file("BBS/node1.ra");
         // The expected path is that of the link, not of TARGET.RA: a usable link is an entry in
         // its own right and sorts before node1.ra.
         l.link("BBS/NODE1.RA", "TARGET.RA");
     },
     "C:\\BBS\\NODE1.RA", "BBS/NODE1.RA", nullptr},
    {"a name without extension held by a final dot",
     [](const Layout& l) {
         // Both host names spell the DOS name README, with or without the final dot. 'R' (0x52)
         // sorts before 'r' (0x72), so "README." wins.
         l.file("BBS/readme");
         l.file("BBS/README.");
     },
     "C:\\BBS\\README", "BBS/README.", nullptr},
    {"a directory of the path in lower case beside a FIFO of its upper-case spelling",
     [](const Layout& l) {
         // The same choice applies to a directory in the middle of a path: the FIFO sorts first
         // but cannot be entered, so the walk goes on through doroz.
         l.fifo("DOROZ");
         l.file("doroz/NODE1.RA");
     },
     "C:\\DOROZ\\NODE1.RA", "doroz/NODE1.RA", nullptr},
    {"a file where the path wants a directory", [](const Layout& l) { l.file("DOROZ"); }, "C:\\DOROZ\\NODE1.RA",
     nullptr, nullptr},
    {"a name DOS cannot hold", [](const Layout& l) { l.file("BBS/longname.text"); }, "C:\\BBS\\LONGNAME.TEXT",
     nullptr, nullptr},
};

// Runs check on a fresh drive laid out as each case says.
void forEachLayout(const std::function<void(const LookupCase&, const TempDrive&, const DosFileSystem&)>& check) {
    for (const LookupCase& c : kLookupCases) {
        // Puts the case's name into the message of any failure inside check.
        SCOPED_TRACE(c.name);
        const TempDrive drive;
        // A separate tree, so that a link to it has a target that exists and is still outside the
        // drive under test.
        const TempDrive outside;
        c.prepare(Layout{drive, outside.root()});
        const DosFileSystem files(drive.root());
        check(c, drive, files);
    }
}

TEST(HostDosLookup, ANameFindsTheFirstHostEntryDosCanUse) {
    forEachLayout([](const LookupCase& c, const TempDrive& drive, const DosFileSystem& files) {
        const DosFileSystem::Lookup lookup = files.find(c.dosPath);
        if (c.found != nullptr) {
            EXPECT_EQ(lookup.error, kDosOk);
            EXPECT_EQ(lookup.host, drive.hostPath(c.found));
        } else {
            // Just the failure is checked, not its code, because a missing file and a missing
            // directory give different errors.
            EXPECT_NE(lookup.error, kDosOk);
            EXPECT_EQ(lookup.absentEntry, c.absent != nullptr ? drive.hostPath(c.absent) : fs::path());
        }
        // Creating the name reuses what find found, never writes through an
        // absent entry, and otherwise makes the upper-case spelling.
        const DosFileSystem::Lookup create = files.findForCreate(c.dosPath);
        // Cases with both found and absent null check nothing here, since creating may fail for
        // several reasons, such as a file standing where a directory is wanted.
        if (c.found != nullptr) EXPECT_EQ(create.host, drive.hostPath(c.found));
        else if (c.absent != nullptr) EXPECT_EQ(create.error, kDosAccessDenied);
    });
}

// A find-first of a name without wildcards (or of "." and "..") finds what
// the directory's whole listing has of that name: the same entry, stamp, size
// and attributes, or none.
TEST(HostDosLookup, AFindFirstOfOneNameAgreesWithTheWholeListing) {
    forEachLayout([](const LookupCase& c, const TempDrive&, const DosFileSystem& files) {
        for (const std::string& path : {std::string(c.dosPath), std::string("C:\\BBS\\."), std::string("C:\\BBS\\..")}) {
            const DosFileSystem::Search where = files.splitSearch(path);
            // Not every layout has a BBS directory, so "C:\BBS\." can fail to split; such a path
            // has no listing to compare.
            if (where.error != kDosOk) continue;
            // Both listings go through this filter, so the comparison concerns the entries that
            // match the pattern, whatever else a listing returns.
            const auto matching = [&](const std::vector<DosEntry>& entries) {
                std::vector<DosEntry> kept;
                for (const DosEntry& e : entries)
                    if (DosName::matches(where.pattern, e.name)) kept.push_back(e);
                return kept;
            };
            const std::vector<DosEntry> expected = matching(files.list(where.directory, where.isRoot));
            const std::vector<DosEntry> got = matching(files.list(where.directory, where.isRoot, where.pattern));
            // Must stop here on a mismatch, because the loop indexes both vectors with one
            // counter. Comparing by index also requires the same order.
            ASSERT_EQ(got.size(), expected.size()) << path;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].host, expected[i].host) << path;
                EXPECT_EQ(got[i].name, expected[i].name) << path;
                EXPECT_EQ(got[i].attributes, expected[i].attributes) << path;
                EXPECT_EQ(got[i].size, expected[i].size) << path;
                EXPECT_EQ(got[i].date, expected[i].date) << path;
                EXPECT_EQ(got[i].time, expected[i].time) << path;
            }
        }
    });
}

TEST(HostDosLookup, ANameNobodyHoldsIsCreatedInUpperCase) {
    const TempDrive drive;
    drive.makeDirectory("bbs");
    const DosFileSystem files(drive.root());
    // The existing directory keeps its host spelling, bbs, while the new last part becomes
    // NEW.TXT.
    const DosFileSystem::Lookup create = files.findForCreate("C:\\Bbs\\New.txt");
    EXPECT_EQ(create.error, kDosOk);
    EXPECT_EQ(create.host, drive.hostPath("bbs/NEW.TXT"));
}

// Another node may make or remove a file at any moment: nothing of an earlier
// lookup is kept.
TEST(HostDosLookup, EveryLookupSeesTheDirectoryAsItIsNow) {
    const TempDrive drive;
    drive.makeDirectory("DOROZ");
    // One object serves all the lookups below, so a result remembered from an earlier step would
    // show up as a wrong answer.
    const DosFileSystem files(drive.root());
    EXPECT_EQ(files.find("C:\\DOROZ\\NODE1.RA").error, kDosFileNotFound);
    drive.write("DOROZ/node1.ra", "x");
    EXPECT_EQ(files.find("C:\\DOROZ\\NODE1.RA").host, drive.hostPath("DOROZ/node1.ra"));
    drive.write("DOROZ/NODE1.RA", "x");
    // The upper-case file now sorts first and takes over from node1.ra; once it is removed, the
    // lower-case one is found again.
    EXPECT_EQ(files.find("C:\\DOROZ\\NODE1.RA").host, drive.hostPath("DOROZ/NODE1.RA"));
    fs::remove(drive.hostPath("DOROZ/NODE1.RA"));
    EXPECT_EQ(files.find("C:\\DOROZ\\NODE1.RA").host, drive.hostPath("DOROZ/node1.ra"));
    fs::remove(drive.hostPath("DOROZ/node1.ra"));
    EXPECT_EQ(files.find("C:\\DOROZ\\NODE1.RA").error, kDosFileNotFound);
    // The directory is empty by now, which fs::remove needs. The error changes from file not found
    // to path not found, because the parent itself is gone.
    fs::remove(drive.hostPath("DOROZ"));
    EXPECT_EQ(files.find("C:\\DOROZ\\NODE1.RA").error, kDosPathNotFound);
}

// ".." goes back to the directory it came from, and never above the root.
TEST(HostDosLookup, DotDotReturnsToTheDirectoryItCameFrom) {
    const TempDrive drive;
    drive.write("bbs/sub/DEEP.TXT", "x");
    drive.write("bbs/TOP.TXT", "x");
    const DosFileSystem files(drive.root());
    EXPECT_EQ(files.find("C:\\BBS\\SUB\\..\\TOP.TXT").host, drive.hostPath("bbs/TOP.TXT"));
    // Two ".." lead from SUB to the root and the third stays there, so the rest of the path starts
    // again from the root.
    EXPECT_EQ(files.find("\\BBS\\SUB\\..\\..\\..\\BBS\\SUB\\DEEP.TXT").host, drive.hostPath("bbs/sub/DEEP.TXT"));
    // Forward slashes, no drive letter and no leading slash are accepted too, and the result may
    // be a directory.
    EXPECT_EQ(files.find("BBS/SUB/..").host, drive.hostPath("bbs"));
    const DosFileSystem::Search inRoot = files.splitSearch("C:\\BBS\\..\\*.*");
    // Coming back to the root through ".." must set the flag just as naming the root directly
    // would, since list takes it as an argument.
    EXPECT_TRUE(inRoot.isRoot);
    EXPECT_EQ(inRoot.directory, drive.root());
    const DosFileSystem::Search below = files.splitSearch("C:\\BBS\\SUB\\..\\*.*");
    EXPECT_FALSE(below.isRoot);
    EXPECT_EQ(below.directory, drive.hostPath("bbs"));
}

}  // namespace
}  // namespace tarn::test
