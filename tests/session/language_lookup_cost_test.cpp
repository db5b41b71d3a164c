// The host calls one loadPrompt makes, on both builds: through the index they
// do not grow with the prompt number; a scan adds one feof, one 8-byte read
// and one seek for every record it skips.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/session/language_probe_fixture.h"

namespace languagetest {
namespace {

using tarn::test::comparableLog;
using tarn::test::runsAgree;

// The calls between the probe's reading of the number and its report of the
// load: loadPrompt's own, malloc and free left out (the image never calls them).
std::vector<std::string> callsOfTheLoad(const std::vector<std::string>& log) {
    std::vector<std::string> calls;
    bool inLoad = false;
    for (const std::string& line : comparableLog(log)) {
        if (line.rfind("printf_user(\"prompt %d", 0) == 0) break;
        if (inLoad) calls.push_back(line);
        if (line.rfind("atoi(", 0) == 0) inLoad = true;
    }
    return calls;
}

TEST(LanguageLookupCost, HostCallsPerLoadThroughTheIndexDoNotGrowWithThePromptNumber) {
    FixtureFile file;
    file.prompts = generatedPrompts(1000, 3);
    // The three prompts measured have the same shape, so only the lookup differs.
    for (std::size_t n : {1, 500, 1000}) file.prompts[n - 1] = {"Measured prompt", ""};

    std::map<std::pair<bool, std::size_t>, std::size_t> calls;
    for (bool withIndex : {true, false}) {
        for (std::size_t n : {1, 500, 1000}) {
            SCOPED_TRACE(std::string(withIndex ? "index" : "scan") + ", prompt " + std::to_string(n));
            LanguageBbs bbs = LanguageBbs::of(file, withIndex);
            bbs.prompts = std::to_string(n);
            const BothRuns runs = runProbe(bbs, kProbeLoadList);
            ASSERT_TRUE(runsAgree(runs));
            ASSERT_EQ(promptLines(runs.image.result.transcript),
                      std::vector<std::string>{loadedLine(n, file.prompts[n - 1])});
            const std::vector<std::string> load = callsOfTheLoad(runs.image.result.callLog);
            calls[std::make_pair(withIndex, n)] = load.size();
            EXPECT_EQ(countStarting(load, kOpenIndex), withIndex ? 1u : 0u);
            EXPECT_EQ(countStarting(load, "feof("), withIndex ? 0u : n - 1);
            ::testing::Test::RecordProperty((withIndex ? "index_calls_prompt_" : "scan_calls_prompt_") + std::to_string(n),
                                            static_cast<int>(load.size()));
        }
    }
    const auto indexed = [&](std::size_t n) { return calls[std::make_pair(true, n)]; };
    const auto scanned = [&](std::size_t n) { return calls[std::make_pair(false, n)]; };
    EXPECT_EQ(indexed(500), indexed(1));
    EXPECT_EQ(indexed(1000), indexed(1));
    EXPECT_EQ(scanned(500), scanned(1) + 3 * 499);
    EXPECT_EQ(scanned(1000), scanned(1) + 3 * 999);
    // The index costs four calls of its own (open, seek, read, close) and
    // spares a scan's seek past the header only by seeking to the record.
    EXPECT_EQ(indexed(1), scanned(1) + 4);
}

}  // namespace
}  // namespace languagetest
