// A more prompt whose text shows a display file that needs a more prompt again
// would call itself without end. The display stops nesting at three files, so
// the run ends sound on both builds, the host gets its registers back and the
// next main call works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/session/prompt_display_fixture.h"

namespace prompttest {
namespace {

using tarn::Build;
using tarn::Session;

constexpr std::size_t kMaxNestedDisplays = 3;

PromptBbs loopingBbs() {
    PromptBbs bbs;
    bbs.prompts[4] = {"@aLOOP@More? ", "YN=", 0x0E, 0x0F};
    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\r\n";
    bbs.displayFiles["LOOP.ASC"] = lines;
    bbs.file = "C:\\TXT\\LOOP.ASC";
    bbs.userFlags = USER_PAUSE;
    bbs.screenLength = 24;
    bbs.cursorRow = 25;
    bbs.keys = keysOf(std::string(20, '\r'));
    return bbs;
}

class DisplayNesting : public ::testing::TestWithParam<Build> {};

TEST_P(DisplayNesting, EndsSoundAndTheNextCallWorks) {
    const PromptBbs bbs = loopingBbs();
    TempDrive drive;
    BbsSetup setup;
    setup.host.driveC = drive.root();
    bbs.prepare(drive, setup);
    Session session(setup, GetParam(), tarn::PluginPaths::probe());
    session.load();
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        const tarn::RunResult r = session.callMain(kProbePrompts, kProbeTextFile);
        ASSERT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(r.mainResult, 0);
        EXPECT_TRUE(r.entryCheck.registersRestored) << r.entryCheck.detail;
        EXPECT_EQ(r.filesOpen, 0u);
        EXPECT_EQ(reports(r), std::vector<int>{0});
        EXPECT_EQ(opened(r.callLog), std::vector<std::string>(kMaxNestedDisplays, "LOOP.ASC"));
        // Every level's more prompt asked once, and the innermost file's too.
        EXPECT_EQ(count(r.callLog, "wait_key_in(\"YN=\\r\")"), kMaxNestedDisplays);
        if (GetParam() == Build::Image) {
            ::testing::Test::RecordProperty("stackHighWater", static_cast<int>(r.figures.stackHighWater));
            std::printf("image stack high-water mark with %zu nested displays: %u bytes\n", kMaxNestedDisplays,
                        static_cast<unsigned>(r.figures.stackHighWater));
        }
    }
    session.unload();
}

INSTANTIATE_TEST_SUITE_P(Builds, DisplayNesting, tarn::test::kBothBuilds, tarn::test::buildName);

TEST(DisplayNestingBuilds, AgreeCallForCall) {
    const PromptBbs bbs = loopingBbs();
    EXPECT_TRUE(tarn::test::runsAgree(runPromptProbe(bbs, kProbeTextFile)));
}

}  // namespace
}  // namespace prompttest
