// Every allocation of a run of prompt loads fails in turn, on both builds: the
// run never crashes or leaks, the load that met the failure finds nothing and
// keeps nothing, a later load of the same prompt reads it afresh, and the
// context or the cache records which failure it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/session/language_probe_fixture.h"

namespace languagetest {
namespace {

using tarn::test::runsAgree;

constexpr const char* kMalloc = "[heap] malloc(";

// Where each allocation of the clean run falls: in the context's construction
// (load 0) or in the k-th load of the list (from 1), and its place in that load.
struct Allocation {
    std::size_t load = 0;
    bool cache = false;      // the context's cache
    bool lastOfLoad = false; // a load's last allocation: the cache's list node
};

std::vector<Allocation> allocationsOf(const std::vector<std::string>& nativeLog) {
    std::vector<Allocation> found;
    std::size_t load = 0;
    for (const std::string& line : nativeLog) {
        if (line.rfind("atoi(", 0) == 0) ++load;
        if (line.rfind(kMalloc, 0) == 0) found.push_back({load, false, false});
    }
    // The cache is the last allocation before the first load; a load's node is
    // its last allocation.
    for (std::size_t i = 0; i < found.size(); ++i) {
        const bool lastInGroup = i + 1 == found.size() || found[i + 1].load != found[i].load;
        if (!lastInGroup) continue;
        if (found[i].load == 0) found[i].cache = true;
        else found[i].lastOfLoad = true;
    }
    return found;
}

TEST(LanguageOutOfMemory, EachAllocationFailingInTurnLeavesNoLeakAndNoHalfLoadedPrompt) {
    FixtureFile file;
    file.prompts = {{"Hello", "YN"}, {"", ""}, {"third", ""}};
    LanguageBbs bbs = LanguageBbs::of(file);
    const std::vector<std::size_t> list = {1, 2, 3, 1, 2, 3};
    bbs.prompts = "1,2,3,1,2,3";

    const BothRuns clean = runProbe(bbs, kProbeLoadList);
    ASSERT_TRUE(runsAgree(clean));
    std::vector<std::string> allLoaded;
    for (std::size_t n : list) allLoaded.push_back(loadedLine(n, file.prompts[n - 1]));
    ASSERT_EQ(promptLines(clean.image.result.transcript), allLoaded);
    const std::vector<Allocation> allocations = allocationsOf(clean.native.result.callLog);
    ASSERT_GE(allocations.size(), 12u) << "the stream, the cache, and each prompt's record, strings and node";

    for (unsigned n = 1; n <= allocations.size() + 1; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        LanguageBbs failing = bbs;
        failing.failMallocAt = n;
        const BothRuns runs = runProbe(failing, kProbeLoadList);
        ASSERT_TRUE(runsAgree(runs));
        for (const tarn::RunResult* r : {&runs.native.result, &runs.image.result}) {
            EXPECT_TRUE(r->ok) << r->failure;
            EXPECT_EQ(r->mainResult, 0);
        }
        EXPECT_EQ(runs.native.result.hostHeapOutstanding, 0) << "everything allocated is given back";

        // What the probe should have seen, from where the failure fell.
        std::vector<std::string> expected = allLoaded;
        std::string status = "status=0 useIndex=1 cache=1 count=3";
        std::string summary = "status=0 failed=0";
        if (n <= allocations.size()) {
            const Allocation& a = allocations[n - 1];
            if (a.cache) {
                status = "status=1 useIndex=1 cache=0 count=3";
                summary = "status=1 failed=-1";
                for (std::size_t k = 0; k < list.size(); ++k) expected[k] = missingLine(static_cast<long>(list[k]));
            } else if (a.load != 0) {
                // The load fails; the repeat of its prompt reads it afresh, and
                // the loads in between are not affected.
                expected[a.load - 1] = missingLine(static_cast<long>(list[a.load - 1]));
                summary = a.lastOfLoad ? "status=0 failed=1" : "status=1 failed=0";
            }
        }
        const std::string& transcript = runs.image.result.transcript;
        EXPECT_EQ(lineStarting(transcript, "status="), status);
        EXPECT_EQ(promptLines(transcript), expected);
        EXPECT_EQ(summaryLine(transcript), summary);
    }
}

TEST(LanguageOutOfMemory, AFailedTextCopyNeverLeavesACachedPromptWithoutText) {
    // The allocations of the first load: record, text, hot-keys, node. Failing
    // the text's copy or the hot-keys' copy loses the whole prompt.
    FixtureFile file;
    file.prompts = {{"Hello", "YN"}};
    LanguageBbs bbs = LanguageBbs::of(file);
    bbs.prompts = "1";
    const BothRuns clean = runProbe(bbs, kProbeLoadList);
    ASSERT_TRUE(runsAgree(clean));
    const std::vector<Allocation> allocations = allocationsOf(clean.native.result.callLog);
    std::vector<std::size_t> ofTheLoad;
    for (std::size_t i = 0; i < allocations.size(); ++i)
        if (allocations[i].load == 1) ofTheLoad.push_back(i + 1);
    ASSERT_EQ(ofTheLoad.size(), 4u);
    const std::vector<std::string> sizes = {"[heap] malloc(6)", "[heap] malloc(3)"};
    for (std::size_t which : {std::size_t{1}, std::size_t{2}}) {   // the text, then the hot-keys
        SCOPED_TRACE(which == 1 ? "text" : "hot-keys");
        LanguageBbs failing = bbs;
        failing.failMallocAt = static_cast<unsigned>(ofTheLoad[which]);
        const BothRuns runs = runProbe(failing, kProbeLoadList);
        ASSERT_TRUE(runsAgree(runs));
        std::size_t nulls = 0;
        for (const std::string& line : runs.native.result.callLog)
            nulls += line.rfind(sizes[which - 1] + " = NULL", 0) == 0;
        EXPECT_EQ(nulls, 1u) << "the failure hit the " << (which == 1 ? "text" : "hot-keys") << " copy";
        EXPECT_EQ(promptLines(runs.image.result.transcript), std::vector<std::string>{missingLine(1)});
        EXPECT_EQ(summaryLine(runs.image.result.transcript), "status=1 failed=0");
        EXPECT_EQ(runs.native.result.hostHeapOutstanding, 0);
    }
}

}  // namespace
}  // namespace languagetest
