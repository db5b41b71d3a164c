// Language files whose prompt count lies about the records that follow, read
// by scanning and through an index, on both builds: a prompt is found only when
// its number is within the count and its record is there whole.
#include <gtest/gtest.h>

#include <optional>

#include "tests/session/language_probe_fixture.h"

namespace languagetest {
namespace {

struct CountCase {
    const char* name;
    std::optional<std::uint16_t> count;   // none: the true count, 3
    bool found[4];                        // prompts 1 to 4
};

TEST(LanguageLyingCounts, APromptIsFoundOnlyWithinTheCountAndTheRecords) {
    const CountCase cases[] = {
        {"the true count", std::nullopt, {true, true, true, false}},
        {"a count of 0xFFFF", 0xFFFF, {true, true, true, false}},
        {"a count of 0x8000", 0x8000, {true, true, true, false}},
        {"a count of one", 1, {true, false, false, false}},
        {"a count of 0", 0, {false, false, false, false}},
    };
    for (const CountCase& c : cases) {
        for (bool withIndex : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withIndex ? ", through the index" : ", by scanning"));
            FixtureFile file;
            file.prompts = {{"one", "AB"}, {"two", ""}, {"three", "XYZ"}};
            file.count = c.count;
            LanguageBbs bbs = LanguageBbs::of(file, withIndex);
            bbs.prompts = "1,2,3,4";
            const BothRuns runs = runProbe(bbs, kProbeLoadList);
            ASSERT_TRUE(runsAgree(runs));
            EXPECT_TRUE(runs.image.result.ok) << runs.image.result.failure;
            std::vector<std::string> expected;
            for (std::size_t n = 1; n <= 4; ++n)
                expected.push_back(c.found[n - 1] ? loadedLine(n, file.prompts[n - 1]) : missingLine(static_cast<long>(n)));
            EXPECT_EQ(promptLines(runs.image.result.transcript), expected);
        }
    }
}

}  // namespace
}  // namespace languagetest
