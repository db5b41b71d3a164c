// tarnhost dosbox shows the caller's screen by the same model as tarnhost run:
// the bytes TWDOS sent under DOS, put on the line and read as the caller's
// terminal reads them, give the same --show screen and --show raw.
#include <gtest/gtest.h>

#include <string>

#include "tests/dosbox/dosbox_fixture.h"
#include "tests/support/ToolProcess.h"

namespace tarn::test {
namespace {

// The sysop's terminal made blank as the caller's was, before run's raw view.
constexpr const char* kRunStart = "\x1b[2J\x1b[1;1H";

ToolOutcome tarnhost(const std::vector<std::string>& arguments) {
    ToolRequest request;
    request.program = TW_TEST_TARNHOST;
    request.args = arguments;
    return runTool(request);
}

TEST(DosboxCallerScreen, DosboxAndRunShowTheSameScreenAndRawView) {
    if (dosboxMissing()) GTEST_SKIP() << "dosbox is not installed";
    TempDrive drive;
    drive.write("bbs/tarnhost.toml", "node = 1\n[environment]\nDOROZ = 'C:\\DOROZ'\n");
    drive.write("bbs/DOROZ/node1.ra",
                "A\x10" "B\x11" "C\x1e" "D\x1f" "E|\nsecond line\n\x1b[1;33;44mbright \x1b[7mreversed\x1b[0m\n"
                "\x1b[3J\x1b[38;5;200mX\x1b[2;5HZ\n");
    const std::string tree = drive.hostPath("bbs").string();
    for (const char* show : {"screen", "raw"}) {
        SCOPED_TRACE(show);
        const ToolOutcome dos = tarnhost({"dosbox", "--bbs", tree, "--copy", "--keys", "\\r", "--show", show});
        ASSERT_EQ(dos.exitCode, 0) << dos.err;
        const ToolOutcome run = tarnhost({"run", "--bbs", tree, "--copy", "--keys", "\\r", "--build", "image", "--show", show});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Up to the report, which under DOS has no line for the TARNWICK directory.
        const std::string report = "node message file";
        std::string runView = run.out.substr(0, run.out.find(report));
        if (std::string(show) == "raw") {
            ASSERT_EQ(runView.rfind(kRunStart, 0), 0u) << runView;
            runView.erase(0, std::string(kRunStart).size());
        }
        EXPECT_EQ(dos.out.substr(0, dos.out.find(report)), runView);
        EXPECT_NE(runView.find("A►B◄C▲D▼E|"), std::string::npos) << runView;
    }
}

}  // namespace
}  // namespace tarn::test
