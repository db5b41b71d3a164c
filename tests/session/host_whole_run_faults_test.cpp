// Fault injection over whole runs of the product: the k-th allocation, fopen,
// read (fgets, fgetc and fread, a read error rather than the end of the file)
// and unlink fail, for every k the clean run reaches, on the example BBS and on
// a node message full of prompts over a short screen. After each run: the host
// got 0 and its registers back, the host heap balances, no file is left open,
// and the node message file is gone only if the caller saw it to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/session/example_bbs_fixture.h"

namespace tarn::test {
namespace {

using examplebbs::kMessagePath;

enum class Scenario { Example, Prompts };
enum class Fault { Malloc, Fopen, Read, Unlink };

// The last text of each scenario's node message: seen by the caller only when
// the message was shown to its end.
constexpr char kExampleLastText[] = "Please finish your uploads before then. Thanks!";
constexpr char kPromptsLastText[] = "the very last line";

// Prompt codes (68, 69, the "read on" prompt 234 that waits for the space bar)
// between plain lines, on a screen of 6 lines, so that the closing prompt's
// display file pauses at the more prompt.
const std::string kPromptsMessage =
    "\x0b]068 first\r\n\x0b]069 second\r\nplain text\r\n\x0b]234\r\nmore text\r\n"
    "\x0b]068\r\nthe very last line\r\n";

void prepareTree(const TempDrive& drive, BbsSetup& setup, Scenario scenario) {
    if (scenario == Scenario::Example) examplebbs::prepare(drive, setup);
    else examplebbs::prepare(drive, setup, &kPromptsMessage, 6);
}

BuildRun runWith(Build build, Scenario scenario, Fault fault, std::optional<unsigned> k) {
    return runOnBuild(build, [&](const TempDrive& drive, BbsSetup& setup) {
        prepareTree(drive, setup, scenario);
        switch (fault) {
            case Fault::Malloc: setup.host.failMallocAt = k; break;
            case Fault::Fopen: setup.host.failOpenAt = k; break;
            case Fault::Read: setup.host.failReadAt = k; break;
            case Fault::Unlink: setup.host.failUnlinkAt = k; break;
        }
    });
}

// How many calls of the fault's kind the run made, from its call log.
unsigned callsOf(const std::vector<std::string>& log, Fault fault) {
    std::vector<std::string> starts;
    switch (fault) {
        case Fault::Malloc: starts = {"[heap] malloc("}; break;
        case Fault::Fopen: starts = {"fopen("}; break;
        case Fault::Read: starts = {"fgets(", "fgetc(", "fread("}; break;
        case Fault::Unlink: starts = {"unlink("}; break;
    }
    unsigned n = 0;
    for (const std::string& line : log)
        for (const std::string& start : starts)
            if (line.rfind(start, 0) == 0) ++n;
    return n;
}

struct FaultCase {
    const char* name;
    Scenario scenario;
    Fault fault;
    Build build;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class HostWholeRunFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HostWholeRunFaults, EveryFailureLeavesTheHostWholeAndTheMessageUnlessSeen) {
    const FaultCase& c = GetParam();
    const char* lastText = c.scenario == Scenario::Example ? kExampleLastText : kPromptsLastText;
    // Counted on the native build, whose log shows the plug-in's allocations; both
    // builds count operator new alike.
    const BuildRun clean = runWith(Build::Native, c.scenario, c.fault, std::nullopt);
    ASSERT_TRUE(clean.result.ok) << clean.result.failure;
    ASSERT_NE(clean.result.transcript.find(lastText), std::string::npos);
    ASSERT_FALSE(clean.drive->exists(kMessagePath));
    const unsigned reached = callsOf(clean.result.callLog, c.fault);
    ASSERT_GE(reached, 1u);

    // The image's reads are sampled (all of the message's, then every 16th of the
    // display file's characters and the last ones); everything else is tried whole.
    const bool sampled = c.build == Build::Image && c.fault == Fault::Read;
    unsigned tried = 0, kept = 0;
    for (unsigned k = 1; k <= reached; ++k) {
        if (sampled && k > 32 && k % 16 != 0 && k + 8 < reached) continue;
        SCOPED_TRACE("k = " + std::to_string(k));
        const BuildRun run = runWith(c.build, c.scenario, c.fault, k);
        ++tried;
        EXPECT_TRUE(run.result.ok) << run.result.failure;
        EXPECT_EQ(run.result.mainResult, 0);
        EXPECT_TRUE(run.result.entryCheck.registersRestored) << run.result.entryCheck.detail;
        EXPECT_EQ(run.result.hostHeapOutstanding, 0);
        EXPECT_EQ(run.result.filesOpen, 0u);
        const bool seenToTheEnd = run.result.transcript.find(lastText) != std::string::npos;
        if (run.drive->exists(kMessagePath)) ++kept;
        else EXPECT_TRUE(seenToTheEnd) << "deleted unseen:\n" << run.result.transcript;
        if (::testing::Test::HasFailure()) break;
    }
    // Some failures must keep the message: the first read of it, its fopen, its unlink.
    if (c.fault != Fault::Malloc) EXPECT_GT(kept, 0u);
    RecordProperty("injection_points", static_cast<int>(tried));
    std::printf("%s: %u injection points tried, %u of them kept the message\n", c.name, tried, kept);
}

const FaultCase kFaultCases[] = {
    {"ExampleMallocNative", Scenario::Example, Fault::Malloc, Build::Native},
    {"ExampleFopenNative", Scenario::Example, Fault::Fopen, Build::Native},
    {"ExampleReadNative", Scenario::Example, Fault::Read, Build::Native},
    {"ExampleUnlinkNative", Scenario::Example, Fault::Unlink, Build::Native},
    {"PromptsMallocNative", Scenario::Prompts, Fault::Malloc, Build::Native},
    {"PromptsFopenNative", Scenario::Prompts, Fault::Fopen, Build::Native},
    {"PromptsReadNative", Scenario::Prompts, Fault::Read, Build::Native},
    {"PromptsUnlinkNative", Scenario::Prompts, Fault::Unlink, Build::Native},
    {"ExampleMallocImage", Scenario::Example, Fault::Malloc, Build::Image},
    {"ExampleFopenImage", Scenario::Example, Fault::Fopen, Build::Image},
    {"ExampleReadImage", Scenario::Example, Fault::Read, Build::Image},
    {"ExampleUnlinkImage", Scenario::Example, Fault::Unlink, Build::Image},
    {"PromptsMallocImage", Scenario::Prompts, Fault::Malloc, Build::Image},
    {"PromptsFopenImage", Scenario::Prompts, Fault::Fopen, Build::Image},
    {"PromptsReadImage", Scenario::Prompts, Fault::Read, Build::Image},
    {"PromptsUnlinkImage", Scenario::Prompts, Fault::Unlink, Build::Image},
};

INSTANTIATE_TEST_SUITE_P(Runs, HostWholeRunFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarn::test
