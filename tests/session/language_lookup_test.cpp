// Finding prompts on both builds: through the index and by scanning, when the
// index is trusted, which numbers find nothing, and the cache in front of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/session/language_probe_fixture.h"

namespace languagetest {
namespace {

using tarn::test::runsAgree;

std::vector<std::string> expectedLines(const FixtureFile& file, std::size_t from, std::size_t to) {
    std::vector<std::string> lines;
    for (std::size_t n = from; n <= to; ++n) lines.push_back(loadedLine(n, file.prompts.at(n - 1)));
    return lines;
}

// The index and the scan each on its own, so that the two can run side by side;
// the scan, whose n-th prompt reads n records, in ranges of about equal work
// that together take every prompt from 1 to 1000.
struct Way {
    std::string name;
    bool withIndex;
    int first, last;
};
void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

constexpr int kThousand = 1000;
constexpr int kScanRanges = 6;

std::vector<Way> thousandPromptWays() {
    std::vector<Way> ways = {{"Index", true, 1, kThousand}};
    int first = 1;
    for (int k = 1; k <= kScanRanges; ++k) {
        const int last = k == kScanRanges ? kThousand : static_cast<int>(kThousand * std::sqrt(double(k) / kScanRanges));
        ways.push_back({"Scan" + std::to_string(first) + "To" + std::to_string(last), false, first, last});
        first = last + 1;
    }
    return ways;
}

class LanguageThousandPrompts : public ::testing::TestWithParam<Way> {};

TEST_P(LanguageThousandPrompts, EveryPromptIsItsOwnRecord) {
    const Way& way = GetParam();
    FixtureFile file;
    file.prompts = generatedPrompts(kThousand, 20261222);
    LanguageBbs bbs = LanguageBbs::of(file, way.withIndex);
    if (way.first > 1) bbs.prompts = std::to_string(way.first);
    const BothRuns runs = runProbe(bbs, kProbeLoadEach, static_cast<std::int16_t>(way.last));
    ASSERT_TRUE(runsAgree(runs));
    const std::string& transcript = runs.image.result.transcript;
    EXPECT_EQ(lineStarting(transcript, "status="),
              std::string("status=0 useIndex=") + (way.withIndex ? "1" : "0") + " cache=1 count=1000");
    // The same expected records for both ways: the index and the scan agree.
    const std::vector<std::string> expected = expectedLines(file, way.first, way.last);
    const std::vector<std::string> lines = promptLines(transcript);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "prompt " << way.first + i;
    EXPECT_EQ(countStarting(runs.image.result.callLog, kOpenIndex),
              way.withIndex ? static_cast<std::size_t>(way.last - way.first + 1) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Language, LanguageThousandPrompts, ::testing::ValuesIn(thousandPromptWays()),
                         [](const ::testing::TestParamInfo<Way>& info) { return info.param.name; });

TEST(LanguageLookup, APromptIsFoundWhereverItsIndexEntryPoints) {
    // Records in a shuffled order; the index knows where each one is. A scan
    // takes the records as they stand, so it finds the n-th record in the file.
    FixtureFile file;
    file.prompts = generatedPrompts(40, 77);
    file.fileOrder.resize(40);
    std::iota(file.fileOrder.begin(), file.fileOrder.end(), 1);
    std::shuffle(file.fileOrder.begin(), file.fileOrder.end(), std::mt19937(5));
    ASSERT_NE(file.fileOrder.front(), 1u);

    const BothRuns indexed = runProbe(LanguageBbs::of(file), kProbeLoadRange, 40);
    ASSERT_TRUE(runsAgree(indexed));
    EXPECT_EQ(promptLines(indexed.image.result.transcript), expectedLines(file, 1, 40));

    const BothRuns scanned = runProbe(LanguageBbs::of(file, false), kProbeLoadRange, 40);
    ASSERT_TRUE(runsAgree(scanned));
    std::vector<std::string> byPosition;
    for (std::size_t n = 1; n <= 40; ++n) byPosition.push_back(loadedLine(n, file.prompts[file.fileOrder[n - 1] - 1]));
    EXPECT_EQ(promptLines(scanned.image.result.transcript), byPosition);
}

// The index's age decides, once, whether lookups go through it. Its entries
// are in reverse order of the records, so each way shows in what is found.
struct AgeCase {
    const char* name;
    IndexAge age;
    bool used;
};

TEST(LanguageLookup, TheIndexIsTrustedByItsDosTime) {
    FixtureFile file;
    file.prompts = generatedPrompts(3, 9);
    file.fileOrder = {3, 2, 1};
    const AgeCase cases[] = {
        {"same two-second step, a second older", IndexAge::SameStep, true},
        {"written later", IndexAge::Newer, true},
        {"one two-second step older", IndexAge::OneStepOlder, false},
    };
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageBbs bbs = LanguageBbs::of(file);
        bbs.age = c.age;
        bbs.prompts = "1,2,3";
        const BothRuns runs = runProbe(bbs, kProbeLoadList);
        ASSERT_TRUE(runsAgree(runs));
        const std::string& transcript = runs.image.result.transcript;
        EXPECT_EQ(lineStarting(transcript, "status="),
                  std::string("status=0 useIndex=") + (c.used ? "1" : "0") + " cache=1 count=3");
        const std::vector<std::string> throughIndex = expectedLines(file, 1, 3);
        const std::vector<std::string> byPosition = {loadedLine(1, file.prompts[2]), loadedLine(2, file.prompts[1]),
                                                     loadedLine(3, file.prompts[0])};
        EXPECT_EQ(promptLines(transcript), c.used ? throughIndex : byPosition);
        EXPECT_EQ(countStarting(runs.image.result.callLog, kOpenIndex), c.used ? 3u : 0u);
    }
}

TEST(LanguageLookup, AnIndexThatCannotBeOpenedAtLookupTimeFallsBackToTheScan) {
    // The index is there when the context is made (fileExists), then the host
    // refuses to open it: every lookup scans instead.
    FixtureFile file;
    file.prompts = generatedPrompts(4, 31);
    file.fileOrder = {2, 1, 4, 3};
    LanguageBbs bbs = LanguageBbs::of(file);
    bbs.prompts = "3";
    const BothRuns clean = runProbe(bbs, kProbeLoadList);
    ASSERT_TRUE(runsAgree(clean));
    EXPECT_EQ(promptLines(clean.image.result.transcript), std::vector<std::string>{loadedLine(3, file.prompts[2])});

    // Opens: the language file for its header, then the index at the lookup.
    const BothRuns refused = tarn::test::runOnBothBuilds(
        [&bbs](const TempDrive& drive, BbsSetup& setup) {
            bbs.prepare(drive, setup);
            setup.host.failOpenAt = 2;
        },
        PluginPaths::probe(), kProbeLanguage, kProbeLoadList);
    ASSERT_TRUE(runsAgree(refused));
    EXPECT_NE(lineStarting(refused.image.result.transcript, "status=").find("useIndex=1"), std::string::npos);
    EXPECT_EQ(promptLines(refused.image.result.transcript),
              std::vector<std::string>{loadedLine(3, file.prompts[file.fileOrder[2] - 1])});
    EXPECT_EQ(countStarting(refused.image.result.callLog, kOpenIndex), 1u);
    EXPECT_EQ(countStarting(refused.image.result.callLog, kOpenLanguage), 2u);
}

TEST(LanguageLookup, NumbersOutsideThePromptCountFindNothingEvenWhenMoreRecordsFollow) {
    FixtureFile file;
    file.prompts = generatedPrompts(6, 40);
    file.prompts[3].text = "record four";   // never empty, so a wrong find shows
    file.count = 3;
    for (bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex ? "index" : "scan");
        LanguageBbs bbs = LanguageBbs::of(file, withIndex);
        bbs.prompts = "0,-1,-32768,4,5,6,32767,3,1";
        const BothRuns runs = runProbe(bbs, kProbeLoadList);
        ASSERT_TRUE(runsAgree(runs));
        const std::vector<std::string> expected = {missingLine(0),
                                                   missingLine(-1),
                                                   missingLine(-32768),
                                                   missingLine(4),
                                                   missingLine(5),
                                                   missingLine(6),
                                                   missingLine(32767),
                                                   loadedLine(3, file.prompts[2]),
                                                   loadedLine(1, file.prompts[0])};
        EXPECT_EQ(promptLines(runs.image.result.transcript), expected);
        // Only the header read and the two lookups in range open the file.
        EXPECT_EQ(countStarting(runs.image.result.callLog, kOpenLanguage), 3u);
        EXPECT_EQ(summaryLine(runs.image.result.transcript), "status=0 failed=0");
    }
}

TEST(LanguageLookup, APromptCountAboveTheHighestNumberIsComparedUnsigned) {
    // A count of 65535 does not turn negative: 32767 is in range, and the scan
    // runs off the end of the short file and finds nothing there.
    FixtureFile file;
    file.prompts = generatedPrompts(2, 41);
    file.count = 0xFFFF;
    LanguageBbs bbs = LanguageBbs::of(file, false);
    bbs.prompts = "2,3,32767";
    const BothRuns runs = runProbe(bbs, kProbeLoadList);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(promptLines(runs.image.result.transcript),
              (std::vector<std::string>{loadedLine(2, file.prompts[1]), missingLine(3), missingLine(32767)}));
    EXPECT_EQ(countStarting(runs.image.result.callLog, kOpenLanguage), 4u);
}

TEST(LanguageLookup, TheCacheReadsAPromptFromTheFileOnce) {
    FixtureFile file;
    file.prompts = generatedPrompts(5, 12);
    file.prompts[3] = {"Fourth prompt", "YN="};
    for (bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex ? "index" : "scan");
        const BothRuns runs = runProbe(LanguageBbs::of(file, withIndex), kProbeLoadTwice, 4);
        ASSERT_TRUE(runsAgree(runs));
        const std::string line = loadedLine(4, file.prompts[3]);
        EXPECT_EQ(promptLines(runs.image.result.transcript), (std::vector<std::string>{line, line}));
        const std::vector<std::string>& log = runs.image.result.callLog;
        EXPECT_EQ(countStarting(log, kOpenLanguage), 2u) << "the header, then the one lookup";
        EXPECT_EQ(countStarting(log, kOpenIndex), withIndex ? 1u : 0u);
        EXPECT_EQ(countContaining(log, "fread(buf, 8, 1, FILE#"), withIndex ? 1u : 4u)
            << "one record header read, after three skipped by the scan";
    }
}

TEST(LanguageLookup, TextAndHotKeysAreNullUntilThePromptIsLoaded) {
    FixtureFile file;
    file.prompts = {{"first", "AB"}, {"", ""}, {"third", ""}};
    struct Case {
        std::int16_t number;
        std::string afterLoad;
    };
    const Case cases[] = {
        {1, loadedLine(1, file.prompts[0])},
        {2, loadedLine(2, file.prompts[1])},   // empty text, not null; no hot-keys: null
        {3, loadedLine(3, file.prompts[2])},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const BothRuns runs = runProbe(LanguageBbs::of(file), kProbeNotLoaded, c.number);
        ASSERT_TRUE(runsAgree(runs));
        const std::string& transcript = runs.image.result.transcript;
        EXPECT_EQ(lineStarting(transcript, "before:"), "before: text=[(none)] hotkeys=[(none)]");
        EXPECT_EQ(promptLines(transcript), std::vector<std::string>{c.afterLoad});
    }
}

}  // namespace
}  // namespace languagetest
