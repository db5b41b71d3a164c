// The image build's engine made ahead for forked sessions (tarnhost serve): a
// load that takes it runs exactly as a load on a fresh engine, and only a load
// of the same image with the same options takes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "host/emu/ImageBinding.h"
#include "host/session/Session.h"
#include "tests/session/example_bbs_fixture.h"
#include "tests/support/BuildComparison.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

bool hasEngineBeforeLoad(const std::unique_ptr<Binding>& binding) {
    return static_cast<emu::ImageBinding&>(*binding).machine() != nullptr;
}

BbsSetup exampleSetup(const TempDrive& drive, std::optional<unsigned> failMallocAt) {
    BbsSetup setup;
    setup.host.driveC = drive.root();
    setup.nodeNumber = 1;
    setup.host.failMallocAt = failMallocAt;
    examplebbs::prepare(drive, setup);
    return setup;
}

void expectSameRun(const RunResult& fresh, const RunResult& other, const char* what) {
    EXPECT_TRUE(runsAgree(fresh, other)) << what;
    EXPECT_EQ(fresh.callLog, other.callLog) << what;   // malloc and free too
    EXPECT_EQ(fresh.figures.stackHighWater, other.figures.stackHighWater) << what;
    EXPECT_EQ(fresh.figures.heapHighWater, other.figures.heapHighWater) << what;
    EXPECT_EQ(fresh.hostHeapOutstanding, other.hostHeapOutstanding) << what;
}

// Fresh, from the prepared engine, and fresh again after it: the same run each
// time, also when an allocation fails (the option the prepared engine takes
// from the load). The node's message is delivered (and deleted) by each.
TEST(PreparedEngine, ALoadFromThePreparedEngineRunsAsAFreshOne) {
    for (const std::optional<unsigned> failMallocAt : {std::optional<unsigned>(), std::optional<unsigned>(3)}) {
        SCOPED_TRACE(failMallocAt ? "allocation 3 fails" : "no allocation fails");
        TempDrive freshDrive, preparedDrive, afterDrive;
        const RunResult fresh = Session::runOnce(exampleSetup(freshDrive, failMallocAt), Build::Image);
        const BbsSetup setup = exampleSetup(preparedDrive, failMallocAt);
        Session::prepareForForks(setup, Build::Image, PluginPaths::product());
        const RunResult prepared = Session::runOnce(setup, Build::Image);
        EmulatorOptions sessionOptions;   // as the session asks for its engine
        sessionOptions.instructionBudget = setup.instructionBudget;
        sessionOptions.failMallocAt = failMallocAt;
        EXPECT_FALSE(hasEngineBeforeLoad(makeEmulatedBinding(PluginPaths::product().image, sessionOptions)))
            << "the run took the prepared engine";
        const RunResult after = Session::runOnce(exampleSetup(afterDrive, failMallocAt), Build::Image);
        ASSERT_FALSE(fresh.callLog.empty());
        expectSameRun(fresh, prepared, "from the prepared engine");
        expectSameRun(fresh, after, "after it");
        EXPECT_EQ(freshDrive.exists(examplebbs::kMessagePath), preparedDrive.exists(examplebbs::kMessagePath));
    }
}

TEST(PreparedEngine, OnlyTheFirstLoadOfTheSameImageWithTheSameOptionsTakesIt) {
    const PluginPaths paths = PluginPaths::product();
    EmulatorOptions options;
    options.instructionBudget = 40'000'000;
    prepareEmulatedBinding(paths.image, options);

    EmulatorOptions counting = options;
    counting.countInstructions = true;
    EmulatorOptions otherBudget = options;
    otherBudget.instructionBudget = 30'000'000;
    EXPECT_FALSE(hasEngineBeforeLoad(makeEmulatedBinding(paths.image, counting)));
    EXPECT_FALSE(hasEngineBeforeLoad(makeEmulatedBinding(paths.image, otherBudget)));
    // Another image (the probe), and the image with one byte of its code changed.
    EXPECT_FALSE(hasEngineBeforeLoad(makeEmulatedBinding(PluginPaths::probe().image, options)));
    TempDrive scratch;
    const fs::path changed = scratch.root() / "CHANGED.EXE";
    fs::copy_file(paths.image, changed);
    {
        std::fstream file(changed, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(-1, std::ios::end);
        const char last = static_cast<char>(file.get());
        file.seekp(-1, std::ios::end);
        file.put(static_cast<char>(last ^ 0x55));
    }
    EXPECT_FALSE(hasEngineBeforeLoad(makeEmulatedBinding(changed, options)));

    EXPECT_TRUE(hasEngineBeforeLoad(makeEmulatedBinding(paths.image, options)));
    EXPECT_FALSE(hasEngineBeforeLoad(makeEmulatedBinding(paths.image, options))) << "taken once";
}

}  // namespace
}  // namespace tarn::test
