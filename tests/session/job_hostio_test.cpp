// The file and path helpers and the host directories on both builds, through
// the probe plug-in's job 4, which prints each helper's answer to the caller.
// The image build splits its pointers into segment and offset for int86x and
// reads the host's strings through far pointers; these runs show it agrees
// with the native build call for call.
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "tests/session/job_fixture.h"
#include "tests/support/BuildComparison.h"

namespace jobtest {
namespace {

using tarn::PluginPaths;
using tarn::test::BothRuns;
using tarn::test::localTime;
using tarn::test::runOnBothBuilds;
using tarn::test::runsAgree;

using namespace probe;

BothRuns probe(std::int16_t which, const std::function<void(const TempDrive&, BbsSetup&)>& prepare,
               std::int16_t argument = 0) {
    return runOnBothBuilds(prepare, PluginPaths::probe(), kProbeHostio, which, argument);
}

TEST(JobHostio, HostDirectoriesByNumber) {
    const BothRuns runs = probe(kProbeHostDirectories, [](const TempDrive&, BbsSetup& s) {
        s.systemDirectory = "C:\\BBS\\LANG";
        s.directory7 = "C:\\BBS\\D7\\";
        s.configDirectories = {{1287, "C:\\D1"}, {239, "C:\\D2"}, {117, "C:\\BBS\\TXT"}, {178, ""},
                               {545, "C:\\D6"},  {300, "C:\\D8"}, {1214, "C:\\D9"},     {1428, "C:\\D10\\"},
                               {1489, "C:\\D11"}};
    });
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript,
              "-1=[C:\\BBS\\LANG\\]\n0=[C:\\BBS\\LANG\\]\n1=[C:\\D1\\]\n2=[C:\\D2\\]\n3=[C:\\BBS\\TXT\\]\n4=[]\n"
              "5=[C:\\D2\\]\n6=[C:\\D6\\]\n7=[C:\\BBS\\D7\\]\n8=[C:\\D8\\]\n9=[C:\\D9\\]\n10=[C:\\D10\\]\n"
              "11=[C:\\D11\\]\n12=[C:\\BBS\\LANG\\]\n100=[C:\\BBS\\LANG\\]\nsame buffer=1\n");
}

// Too long for the buffer: no directory on either build (not an empty one, which
// would name the current directory).
TEST(JobHostio, AnOverlongHostDirectoryIsNone) {
    const BothRuns runs = probe(kProbeHostDirectories, [](const TempDrive&, BbsSetup& s) {
        s.systemDirectory = "C:\\" + std::string(78, 'L');
        s.configDirectories = {{117, "C:\\BBS\\TXT"}};
    });
    ASSERT_TRUE(runsAgree(runs));
    const std::string& transcript = runs.image.result.transcript;
    EXPECT_NE(transcript.find("-1=none\n0=none\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("3=[C:\\BBS\\TXT\\]\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("100=none\n"), std::string::npos) << transcript;
}

struct PathCase {
    const char* name;
    const char* path;
    const char* expected;   // the probe's six lines
};

// By name: a path's backslashes would confuse the test listing.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class JobHostioPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(JobHostioPaths, OnBothBuilds) {
    const PathCase& c = GetParam();
    const BothRuns runs = probe(kProbePathHelpers, [&](const TempDrive&, BbsSetup& s) { s.host.environment["PROBE_PATH"] = c.path; });
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript, c.expected);
}

// ext: the extension replaced by ".TLI"; noext: removed; dir and name: the
// split; trail: with a trailing backslash; findn: where 'n' is, either case.
const PathCase kPathCases[] = {
    {"FullPath", "C:\\LANG\\ENGLISH.TWL",
     "ext=[C:\\LANG\\ENGLISH.TLI]\nnoext=[C:\\LANG\\ENGLISH]\ndir=[C:\\LANG\\]\nname=[ENGLISH.TWL]\n"
     "trail=[C:\\LANG\\ENGLISH.TWL\\]\nfindn=5\n"},
    {"BareName", "NEWS", "ext=[NEWS.TLI]\nnoext=[NEWS]\ndir=[.\\]\nname=[NEWS]\ntrail=[NEWS\\]\nfindn=0\n"},
    {"LongTail", "FILE.TEXT", "ext=[FILE.TEXT.TLI]\nnoext=[FILE.TEXT]\ndir=[.\\]\nname=[FILE.TEXT]\ntrail=[FILE.TEXT\\]\nfindn=-1\n"},
    {"DotInADirectory", "C:\\A.B\\C", "ext=[C:\\A.B\\C.TLI]\nnoext=[C:\\A.B\\C]\ndir=[C:\\A.B\\]\nname=[C]\ntrail=[C:\\A.B\\C\\]\nfindn=-1\n"},
    {"MixedSeparators", "A\\B/C\\D", "ext=[A\\B/C\\D.TLI]\nnoext=[A\\B/C\\D]\ndir=[A\\B/C\\]\nname=[C\\D]\ntrail=[A\\B/C\\D\\]\nfindn=-1\n"},
    {"DrivePrefix", "C:node1.ra", "ext=[C:node1.TLI]\nnoext=[C:node1]\ndir=[.\\]\nname=[C:node1.ra]\ntrail=[C:node1.ra\\]\nfindn=2\n"},
    {"BareDot", "FILE.", "ext=[FILE.TLI]\nnoext=[FILE]\ndir=[.\\]\nname=[FILE.]\ntrail=[FILE.\\]\nfindn=-1\n"},
    {"Directory", "C:\\BBS\\", "ext=[C:\\BBS\\.TLI]\nnoext=[C:\\BBS\\]\ndir=[C:\\BBS\\]\nname=[]\ntrail=[C:\\BBS\\]\nfindn=-1\n"},
};

INSTANTIATE_TEST_SUITE_P(Paths, JobHostioPaths, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(JobHostio, FileTestsTimesAndDeletion) {
    const BothRuns runs = probe(kProbeFileHelpers, [](const TempDrive& d, BbsSetup& s) {
        d.write("LANG\\ENGLISH.TLI", "i");
        d.write("LANG\\ENGLISH.TWL", "l");
        // The index a day newer, though earlier in the day.
        d.setModified("LANG\\ENGLISH.TLI", localTime(2025, 6, 11, 8, 0, 0));
        d.setModified("LANG\\ENGLISH.TWL", localTime(2025, 6, 10, 22, 0, 0));
        d.setReadOnly("LANG\\ENGLISH.TLI", true);
        d.write("MSG\\NODE1.RA", "1");
        d.write("MSG\\NODE2.RA", "2");
        d.write("MSG\\RO.RA", "r");
        d.setReadOnly("MSG\\RO.RA", true);
        d.makeDirectory("MSG\\SUB.RA");
        d.write("MSG\\KEEP.TXT", "k");
        s.host.environment["PROBE_FIRST"] = "C:\\LANG\\ENGLISH.TLI";
        s.host.environment["PROBE_SECOND"] = "C:\\LANG\\ENGLISH.TWL";
        s.host.environment["PROBE_PATTERN"] = "C:\\MSG\\*.RA";
    });
    ASSERT_TRUE(runsAgree(runs));
    // Attributes 0x21: read-only and archive.
    EXPECT_EQ(runs.image.result.transcript, "exists=1\nattributes=33\ncompare=-1\ndelete=0\n");
    for (const tarn::test::BuildRun* run : {&runs.native, &runs.image}) {
        EXPECT_FALSE(run->drive->exists("MSG\\NODE1.RA"));
        EXPECT_FALSE(run->drive->exists("MSG\\NODE2.RA"));
        EXPECT_FALSE(run->drive->exists("MSG\\RO.RA"));
        EXPECT_TRUE(run->drive->exists("MSG\\SUB.RA"));
        EXPECT_TRUE(run->drive->exists("MSG\\KEEP.TXT"));
    }
}

TEST(JobHostio, MissingFiles) {
    const BothRuns runs = probe(kProbeFileHelpers, [](const TempDrive& d, BbsSetup& s) {
        d.write("LANG\\ENGLISH.TWL", "l");
        s.host.environment["PROBE_FIRST"] = "C:\\LANG\\ENGLISH.TLI";
        s.host.environment["PROBE_SECOND"] = "C:\\LANG\\ENGLISH.TWL";
        s.host.environment["PROBE_PATTERN"] = "C:\\NONE\\*.*";
    });
    ASSERT_TRUE(runsAgree(runs));
    // A missing index counts as older than its language file; no match deletes nothing.
    EXPECT_EQ(runs.image.result.transcript, "exists=0\nattributes=-1\ncompare=1\ndelete=0\n");
}

TEST(JobHostio, PushKeyUntilTheBufferIsFull) {
    struct Case {
        std::size_t waiting;
        const char* expected;
    } cases[] = {{0, "pushed=1\n"}, {14, "pushed=1\n"}, {15, "pushed=0\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting);
        const BothRuns runs = probe(
            kProbePushKey, [&](const TempDrive&, BbsSetup& s) { s.host.keyboardBuffer.assign(c.waiting, 0x1E61); }, 0x1C0D);
        ASSERT_TRUE(runsAgree(runs));
        EXPECT_EQ(runs.image.result.transcript, c.expected);
        std::vector<std::uint16_t> expected(c.waiting, 0x1E61);
        if (c.waiting < 15) expected.push_back(0x1C0D);
        EXPECT_EQ(runs.image.result.keyboardBuffer, expected);
    }
}

}  // namespace
}  // namespace jobtest
