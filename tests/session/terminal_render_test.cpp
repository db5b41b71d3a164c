// The terminal engine on both builds: a file written through the job's chain by
// the probe's render job, in the native build and in the image. The two must make
// the same host calls (call log, bytes to the caller, screen) for every input:
// hand-made codes, the real display files of the shared corpus, random bytes, and
// a heap that refuses the stream's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/probe/ProbeJobs.h"
#include "tests/probe/ProbeRenderCases.h"
#include "tests/support/BuildComparison.h"
#include "tests/unit/terminal_code_cases.h"

namespace tarn::test {
namespace {

using probe::kRenderThroughChain;
const char kRenderFile[] = "RENDER.DAT";

BothRuns renderOnBothBuilds(const std::string& bytes, std::optional<unsigned> failMallocAt = std::nullopt) {
    return runOnBothBuilds(
        [&bytes, failMallocAt](const TempDrive& drive, BbsSetup& setup) {
            drive.write(kRenderFile, bytes);
            setup.host.failMallocAt = failMallocAt;
        },
        PluginPaths::probe(), kProbeRender, kRenderThroughChain);
}

// The shared corpus of real display files sits beside the source tree.
std::filesystem::path corpusDirectory() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" /
           "corpus";
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The screen's row (from 1) as text, without trailing blanks.
std::string screenRow(const RunResult& run, std::size_t row) {
    return row <= run.screen.size() ? run.screen[row - 1] : std::string();
}

// What a case shows: a row of the caller's screen, or (for bytes the caller's own
// terminal acts on, such as a raw ESC) bytes the caller was sent.
struct ScreenCase {
    const char* name;
    std::string input;
    std::size_t row;        // a row of the caller's screen afterwards, from 1; 0: the transcript
    std::string expected;   // what the row shows, or bytes the transcript holds
};

const ScreenCase kScreenCases[] = {
    {"plain text", "Hello, caller", 1, "Hello, caller"},
    {"clear and position", "junk\x1b[2J\x1b[3;5HAt 5,3", 3, "    At 5,3"},
    {"ESC without bracket is sent as it is", "a\x1b" "xb", 0, "a\x1b" "xb"},
    {"cursor moves", "\x1b[5;1Habc\x1b[2Dz\x1b[A\x1b[Cy", 4, "   y"},
    {"save and restore", "\x1b[2;3H\x1b[s\x1b[10;10Hx\x1b[uy", 2, "  y"},
    {"clear to end of line", "abcdef\x1b[1;3H\x1b[K", 1, "ab"},
    {"device status report goes to the caller", "\x1b[6n", 0, "\x1b[6;1R"},
    {"backslash codes", "\\hrred\\\\\\1Fwhite\\no", 1, "red\\white\\no"},
    {"AVATAR repeat and position", "\x19-\x05\x16\x08\x02\x03X", 2, "  X"},
    // 85 characters from the first column wrap to the sixth of row 2: the
    // tracked cursor, moved up one row, sends the Y there on row 1.
    {"AVATAR repeat past the last column is tracked", "\x19=\x55\x1b[AY", 1, "=====Y" + std::string(74, '=')},
    {"AVATAR clear screen", "old\x0cnew", 1, "new"},
    {"unknown AVATAR code is sent as it is", "\x16\x09z", 0, "\x16\x09z"},
    {"code cut off at the end is written by the handlers", "end\x1b[12;1", 0, "end\x1b[12;1"},
    {"overlong code is sent as it is", "\x1b[" + std::string(140, '1') + "m", 0, "\x1b[" + std::string(140, '1') + "m"},
    // More parameters than the caller's screen model keeps: it must still take them.
    {"overlong parameter list is sent as it is", "\x1b[" + std::string(200, ';') + "mok", 0,
     "\x1b[" + std::string(200, ';') + "mok"},
};

class TerminalRenderScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TerminalRenderScreens, BothBuildsShowTheSameScreen) {
    const ScreenCase& c = GetParam();
    const BothRuns runs = renderOnBothBuilds(c.input);
    ASSERT_TRUE(runs.native.result.ok) << runs.native.result.failure;
    EXPECT_TRUE(runsAgree(runs));
    if (c.row == 0) EXPECT_NE(runs.image.result.transcript.find(c.expected), std::string::npos);
    else EXPECT_EQ(screenRow(runs.image.result, c.row), c.expected);
}

std::string screenCaseName(const ::testing::TestParamInfo<ScreenCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalRenderScreens, ::testing::ValuesIn(kScreenCases), screenCaseName);

// Every case of the handlers' unit tables, each in a run of its own.
TEST(TerminalRenderCodeCases, EveryHandlerCaseAgreesOnBothBuilds) {
    std::vector<terminal_test::CodeCase> cases;
    for (const auto& c : terminal_test::kAnsiCases) cases.push_back(c);
    for (const auto& c : terminal_test::kAvatarCases) cases.push_back(c);
    for (const auto& c : terminal_test::kBackslashCases) cases.push_back(c);
    for (const terminal_test::CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BothRuns runs = renderOnBothBuilds(c.input);
        EXPECT_TRUE(runs.native.result.ok) << runs.native.result.failure;
        EXPECT_TRUE(runsAgree(runs));
    }
}

TEST(TerminalRenderCorpus, RealDisplayFilesAgreeOnBothBuilds) {
    const std::filesystem::path corpus = corpusDirectory();
    std::error_code ec;
    if (!std::filesystem::is_directory(corpus, ec)) GTEST_SKIP() << "no display file corpus at " << corpus;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension != ".md") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = readFile(file);
        const BothRuns runs = renderOnBothBuilds(bytes);
        EXPECT_TRUE(runs.native.result.ok) << runs.native.result.failure;
        EXPECT_TRUE(runs.image.result.ok) << runs.image.result.failure;
        EXPECT_TRUE(runsAgree(runs));
        // Art draws on the screen: something of it is left there.
        const auto& screen = runs.image.result.screen;
        EXPECT_TRUE(std::any_of(screen.begin(), screen.end(), [](const std::string& row) { return !row.empty(); }));
    }
}

// Random bytes with every control character and a good share of code starts,
// so that codes are claimed, finished, rejected and replayed on both builds.
TEST(TerminalRenderRandom, SeededStreamsAgreeOnBothBuilds) {
    const std::string starts = "\x1b\x1b[[\\\\\x16\x16\x19\x0c;;0123456789?=HhLlrRmJKABCDsufn";
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string bytes;
        for (int i = 0; i < 1500; ++i) {
            const unsigned pick = random() % 4;
            if (pick == 0) bytes += static_cast<char>(random() % 256);
            else if (pick == 1) bytes += static_cast<char>(random() % 32);
            else bytes += starts[random() % starts.size()];
        }
        const BothRuns runs = renderOnBothBuilds(bytes);
        EXPECT_TRUE(runs.native.result.ok) << runs.native.result.failure;
        EXPECT_TRUE(runsAgree(runs));
    }
}

// Without memory for the sequence buffer (allocations 1 and 2) the stream takes
// no handlers and sends every byte as text; without memory for its driver
// (allocation 3) it makes the driver in its own storage and the codes work.
TEST(TerminalRenderMemory, StreamWithoutItsMemoryStillWritesEveryByte) {
    const std::string input = "A\\hrB\x1b[2;3HC";
    for (unsigned failMallocAt = 1; failMallocAt <= 3; ++failMallocAt) {
        SCOPED_TRACE("failMallocAt = " + std::to_string(failMallocAt));
        const BothRuns runs = renderOnBothBuilds(input, failMallocAt);
        ASSERT_TRUE(runs.native.result.ok) << runs.native.result.failure;
        EXPECT_TRUE(runsAgree(runs));
        const bool sentAsText = runs.image.result.transcript.find(input) != std::string::npos;
        EXPECT_EQ(sentAsText, failMallocAt <= 2);
        if (failMallocAt == 3) EXPECT_EQ(screenRow(runs.image.result, 2), "  C");
    }
}

}  // namespace
}  // namespace tarn::test
