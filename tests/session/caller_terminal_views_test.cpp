// tarnhost's views of the caller's screen follow the one model of the caller's
// terminal, on both builds: --show screen, --show raw, --png and --png-session
// of a node message whose raw text holds control bytes drawn as glyphs, lone
// LFs, reverse video and codes outside the table, and of a display file with
// NULs in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/picture/ScreenPicture.h"
#include "tests/support/CallerRuns.h"
#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const char* kBuilds[] = {"native", "image"};
constexpr const char* kEsc = "\xe2\x90\x9b";   // the raw view's visible escape

const std::string kMessage =
    "A\x10" "B\x11" "C\x1e" "D\x1f" "E\x0e" "F\x0f" "G|\n"
    "second line\n"
    "\x1b[1;33;44mbright \x1b[7mreversed\x1b[0m\n"
    "\x1b[3J\x1b[38;5;200mX\x1b[1;80sY\x1b[2;5HZ\n";

const std::vector<std::string> kScreen = {"A►B◄C▲D▼E♫F☼G|", "secoZd line", "bright reversed", "XY"};

// What a command printed, line by line.
std::vector<std::string> printedLines(const std::string& out) {
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ToolOutcome tarnhost(const std::vector<std::string>& arguments) {
    ToolRequest request;
    request.program = tarnhostPath();
    request.args = arguments;
    return runTool(request);
}

TEST(CallerTerminalViews, RunShowsTheNodeMessageAsTheCallersTerminalDoes) {
    TempDrive drive;
    drive.write("bbs/tarnhost.toml", "node = 1\n[environment]\nDOROZ = 'C:\\DOROZ'\n");
    drive.write("bbs/DOROZ/node1.ra", kMessage);
    std::vector<std::uint8_t> pictures[2];
    for (int b = 0; b < 2; ++b) {
        const std::string build = kBuilds[b];
        SCOPED_TRACE(build);
        const std::vector<std::string> run = {"run", "--bbs", drive.hostPath("bbs").string(), "--copy", "--keys", "\\r",
                                              "--build", build};
        std::vector<std::string> screenRun = run;
        const fs::path png = drive.hostPath(build + ".png");
        const fs::path session = drive.hostPath(build + "-session.png");
        screenRun.insert(screenRun.end(), {"--show", "screen", "--png", png.string(), "--png-session", session.string()});
        const ToolOutcome screen = tarnhost(screenRun);
        ASSERT_EQ(screen.exitCode, 0) << screen.err;
        std::vector<std::string> lines = printedLines(screen.out);
        lines.resize(kScreen.size());
        EXPECT_EQ(lines, kScreen);

        std::vector<std::string> rawRun = run;
        rawRun.insert(rawRun.end(), {"--show", "raw"});
        const ToolOutcome raw = tarnhost(rawRun);
        ASSERT_EQ(raw.exitCode, 0) << raw.err;
        // The sysop's terminal made blank as the caller's was, then the line's
        // bytes: every line end CR LF, the codes outside the table visible.
        const std::string expected = "\x1b[2J\x1b[1;1H" "\x1b[2J\x1b[H" "A►B◄C▲D▼E♫F☼G|\r\nsecond line\r\n"
                                     "\x1b[1;33;44mbright \x1b[7mreversed\x1b[0m\r\n"s +
                                     kEsc + "[3J" + kEsc + "[38;5;200mX" + kEsc + "[1;80sY\x1b[2;5HZ\r\n\x1b[0m\n";
        EXPECT_EQ(raw.out.substr(0, expected.size()), expected);

        // The pictures are of the same screen model's cells: reverse video
        // swapped the colours of "reversed" (yellow on blue to blue on brown,
        // still bright).
        const RunResult inProcess = nodeMessageInProcess(kMessage, b == 0 ? Build::Native : Build::Image);
        EXPECT_EQ(inProcess.screen[2], kScreen[2]);
        EXPECT_EQ(inProcess.screenCells[2][0].attribute, 0x1E);
        EXPECT_EQ(inProcess.screenCells[2][7].attribute, 0x69);
        pictures[b] = ScreenPicture::draw(inProcess.screenCells).png;
        const std::string drawn = fileText(png);
        EXPECT_EQ(std::vector<std::uint8_t>(drawn.begin(), drawn.end()), pictures[b]);
        const std::string sessionDrawn = fileText(session);
        EXPECT_EQ(std::vector<std::uint8_t>(sessionDrawn.begin(), sessionDrawn.end()),
                  ScreenPicture::draw(ScreenPicture::session(inProcess.scrolledOff, inProcess.screenCells)).png);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

// NUL, the padding byte of a serial line, is nothing on the caller's screen
// and nothing in the raw view.
TEST(CallerTerminalViews, NulIsNothingOnTheScreenAndInTheRawView) {
    TempDrive drive;
    drive.write("NUL.ASC", "N\0U\0L|"s);
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const ToolOutcome screen = tarnhost({"render", "--build", build, "--show", "screen", drive.hostPath("NUL.ASC").string()});
        ASSERT_EQ(screen.exitCode, 0) << screen.err;
        EXPECT_EQ(printedLines(screen.out).at(0), "NUL|");
        const ToolOutcome raw = tarnhost({"render", "--build", build, "--show", "raw", drive.hostPath("NUL.ASC").string()});
        ASSERT_EQ(raw.exitCode, 0) << raw.err;
        EXPECT_EQ(raw.out, "NUL|\x1b[0m\n");
    }
}

}  // namespace
}  // namespace tarn::test
