// tarnhost render as a user runs it: --ops lists the driver operations in the
// form other tools read, and --trace gives the same host calls on both builds.
// Skipped when tarnhost has not been built beside the plug-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/session/Session.h"

namespace tarn::test {
namespace {

// The build puts tarnhost in tools/ beside tests/ (where the probe lives).
std::filesystem::path tarnhostBinary() {
    return std::filesystem::path(PluginPaths::probe().native).parent_path().parent_path().parent_path() / "tools" /
           "tarnhost";
}

struct CommandRun {
    int status = -1;
    std::vector<std::string> lines;
};

CommandRun run(const std::string& arguments) {
    CommandRun result;
    const std::string command = "'" + tarnhostBinary().string() + "' " + arguments + " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return result;
    std::string line;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        if (c == '\n') {
            result.lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) result.lines.push_back(line);
    result.status = ::pclose(out);
    return result;
}

class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(tarnhostBinary(), ec)) GTEST_SKIP() << "no " << tarnhostBinary();
        file_ = std::filesystem::temp_directory_path() / ("render-command-" + std::to_string(::getpid()) + ".ans");
    }
    void TearDown() override {
        std::error_code ec;
        if (!file_.empty()) std::filesystem::remove(file_, ec);
    }
    std::string fileWith(const std::string& bytes) {
        std::ofstream(file_, std::ios::binary) << bytes;
        return "'" + file_.string() + "'";
    }
    std::filesystem::path file_;
};

TEST_F(RenderCommandTest, OpsListsEveryOperationAndTheFinalState) {
    const std::string input = "A\x1b[6n\\1F\x1b[1;33m\x1b[44m\x1b[10;20H\x1b[A\x1b[2J\x1b[K\x1b[7;9H\x1b[s\x1b[9";
    const CommandRun r = run("render --ops " + fileWith(input));
    EXPECT_EQ(r.status, 0);
    // Every claim first flushes the (empty) shared buffer: writeChars 0. The
    // handlers write the unfinished code as text when they are destroyed.
    const std::vector<std::string> expected = {
        "putChar 65",
        "writeChars 0", "writeChars 6 1b5b363b3152",
        "writeChars 0", "setAttribute 31",
        "writeChars 0", "setForeground 15", "setForeground 14",
        "writeChars 0", "setBackground 1",
        "writeChars 0", "gotoXY 20 10",
        "writeChars 0", "cursorUp 1",
        "writeChars 0", "clearScreen",
        "writeChars 0", "clearToEndOfLine",
        "writeChars 0", "gotoXY 9 7",
        "writeChars 0",
        "writeChars 0",
        "writeChars 3 1b5b39", "writeChars 0", "writeChars 0",
        "state column=12 row=7 foreground=14 background=1 linesAdvanced=0 savedColumn=9 savedRow=7",
    };
    EXPECT_EQ(r.lines, expected);
}

TEST_F(RenderCommandTest, TraceIsTheSameOnBothBuilds) {
    const std::string file = fileWith("\x1b[2J\x1b[1;31mRed\\hy yellow\x16\x08\x05\x05" "AV\x19*\x04\x1bx\\no\x1b[6n");
    const CommandRun native = run("render --trace --show screen " + file);
    const CommandRun image = run("render --trace --show screen --build image " + file);
    EXPECT_EQ(native.status, 0);
    EXPECT_EQ(image.status, 0);
    ASSERT_GT(native.lines.size(), 10u);
    EXPECT_EQ(native.lines, image.lines);
    EXPECT_EQ(native.lines[0], "Red yellow");
}

TEST_F(RenderCommandTest, OpsIsNativeOnlyAndAMissingFileFails) {
    const CommandRun image = run("render --ops --build image " + fileWith("x"));
    EXPECT_NE(image.status, 0);
    ASSERT_FALSE(image.lines.empty());
    EXPECT_NE(image.lines[0].find("native"), std::string::npos);
    const CommandRun missing = run("render /nonexistent/file.ans");
    EXPECT_NE(missing.status, 0);
}

}  // namespace
}  // namespace tarn::test
