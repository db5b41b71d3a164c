// The init and exit routines' list runners, over lists of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/StartupList.h"

namespace {

using runtime::StartupEntry;

// Each entry's routine is named by the low byte of its address; the runner's
// calls are recorded as "<name>/<kind>".
std::vector<std::string>* calls = nullptr;

void recordEntry(const StartupEntry& entry, uint8_t kind) {
    calls->push_back(std::to_string(entry.address[0]) + "/" + std::to_string(kind));
}

void recordRoutine(uint32_t routine) { calls->push_back(std::to_string(routine)); }

StartupEntry entry(uint8_t kind, uint8_t priority, uint8_t name) { return StartupEntry{kind, priority, {name, 0, 0, 0}}; }

struct ListRun : ::testing::Test {
    std::vector<std::string> seen;
    void SetUp() override { calls = &seen; }
    void TearDown() override { calls = nullptr; }
};

TEST_F(ListRun, StartupListByLowestPriorityEarliestFirst) {
    StartupEntry list[] = {
        entry(0, 20, 1), entry(1, 5, 2), entry(0, 20, 3), entry(0xFF, 0, 4), entry(2, 5, 5), entry(0, 255, 6), entry(0, 0, 7),
    };
    runtime::runStartupList(list, list + 7, recordEntry);
    // Kinds are passed as they were before the runner marked the entry run.
    EXPECT_EQ(seen, (std::vector<std::string>{"7/0", "2/1", "5/2", "1/0", "3/0", "6/0"}));
    for (const StartupEntry& e : list) EXPECT_EQ(e.kind, runtime::kAlreadyRun);
}

TEST_F(ListRun, ExitListByHighestPriorityLatestFirst) {
    StartupEntry list[] = {
        entry(0, 20, 1), entry(1, 5, 2), entry(0, 20, 3), entry(0xFF, 255, 4), entry(2, 5, 5), entry(0, 0, 6), entry(0, 255, 7),
    };
    runtime::runExitList(list, list + 7, recordEntry);
    EXPECT_EQ(seen, (std::vector<std::string>{"7/0", "3/0", "1/0", "5/2", "2/1", "6/0"}));
}

TEST_F(ListRun, EmptyListsRunNothing) {
    StartupEntry none[1] = {entry(0, 0, 1)};
    runtime::runStartupList(none, none, recordEntry);
    runtime::runExitList(none, none, recordEntry);
    uint32_t routines[1] = {9};
    runtime::runConstructorList(routines, routines, recordRoutine);
    runtime::runDestructorList(routines, routines, recordRoutine);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(none[0].kind, 0);
}

// A routine that runs the list again finds itself already marked: nothing runs twice.
StartupEntry* reentrantList = nullptr;
void reenter(const StartupEntry& e, uint8_t kind) {
    recordEntry(e, kind);
    runtime::runStartupList(reentrantList, reentrantList + 3, recordEntry);
}

TEST_F(ListRun, ReenteredStartupListRunsEachEntryOnce) {
    StartupEntry list[] = {entry(0, 1, 1), entry(0, 2, 2), entry(0, 3, 3)};
    reentrantList = list;
    runtime::runStartupList(list, list + 3, reenter);
    EXPECT_EQ(seen, (std::vector<std::string>{"1/0", "2/0", "3/0"}));
}

TEST_F(ListRun, ConstructorsLastToFirstDestructorsFirstToLastNullsSkipped) {
    const uint32_t routines[] = {0x10, 0, 0x30, 0x40};
    runtime::runConstructorList(routines, routines + 4, recordRoutine);
    EXPECT_EQ(seen, (std::vector<std::string>{"64", "48", "16"}));
    seen.clear();
    runtime::runDestructorList(routines, routines + 4, recordRoutine);
    EXPECT_EQ(seen, (std::vector<std::string>{"16", "48", "64"}));
}

}  // namespace
