// tarnhost run on a real terminal (tmux) of another size than the caller's
// 80 x 25: on a taller one the report is written below the caller's screen,
// which shows row for row as the caller's own (it scrolls at its 25th row, as
// the caller's does); on a smaller one the warning is still there at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/session/example_bbs_fixture.h"
#include "tests/support/TempDrive.h"
#include "tests/support/TmuxSession.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
namespace ex = tarn::test::examplebbs;
using tarn::test::TempDrive;
using tarn::test::TmuxSession;

std::string asciiOf(const std::string& row) {
    std::string ascii;
    for (char c : row)
        if (c >= 0x20 && c < 0x7F) ascii += c;
    while (!ascii.empty() && ascii.back() == ' ') ascii.pop_back();
    return ascii;
}

std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);)
        if (row.rfind("Pane is dead", 0) != 0) rows.push_back(asciiOf(row));
    return rows;
}

// The example tree with a node message of 40 lines, which scrolls the caller's
// screen, and a command line at its end, so that no closing prompt follows.
// Its size in bytes.
std::size_t longMessageTree(const TempDrive& tree) {
    tree.write("tarnhost.toml", ex::readAll(ex::sourceExample() / "tarnhost.toml"));
    for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
        tree.write(std::string("LANG\\") + name, ex::readAll(ex::builtLanguage() / name));
    std::string message = "\x0b]006";
    for (int line = 1; line <= 40; ++line) message += "line " + std::to_string(line) + " of a long message\r\n";
    message += "\x18RATIO *N *M|\r\n";
    tree.write("DOROZ\\node1.ra", message);
    tree.makeDirectory("TARNWICK");
    tree.makeDirectory("TXT");
    return message.size();
}

std::string runIn(const TmuxSession& tmux, int rows, const TempDrive& tree) {
    // The pane outlives tarnhost (the server is killed with the session), so
    // that tmux writes no "Pane is dead" line into it: that line, which comes
    // or not before the capture, scrolls the pane by one row.
    tmux.tmux("new-session -d -s caller -x 80 -y " + std::to_string(rows) + " '" +
              tarn::test::tarnhostPath().string() + " run --bbs " + tree.root().string() + " --copy; sleep 600'");
    if (!tmux.waitForScreen("read on")) return "no prompt 234: " + tmux.screen();
    tmux.tmux("send-keys -t caller -l ' '");
    if (!tmux.waitForScreen("keyboard buffer:")) return "no report: " + tmux.screen();
    return tmux.screen();
}

TEST(RunTerminalSize, OnATallTerminalTheReportIsBelowTheCallersScreen) {
    if (!TmuxSession::available()) GTEST_FAIL() << "tmux is installed by scripts/setup.sh";
    const TempDrive tree;
    const std::size_t size = longMessageTree(tree);
    // The caller's screen as the host models it, from the same run.
    const tarn::test::ToolOutcome reference = tarn::test::runTool(tarn::test::ToolRequest{
        tarn::test::tarnhostPath(), {"run", "--bbs", tree.root().string(), "--copy", "--keys", " ", "--show", "screen"}});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    std::vector<std::string> caller = rowsOf(reference.out);
    const std::size_t report = caller.size();
    for (std::size_t i = 0; i < report; ++i)
        if (caller[i].rfind("node message file", 0) == 0) {
            caller.resize(i);
            break;
        }
    caller.resize(25);   // its blank rows at the bottom too

    const TmuxSession tmux;
    const std::vector<std::string> screen = rowsOf(runIn(tmux, 40, tree));
    ASSERT_GE(screen.size(), 26u);
    // Rows 1 to 25 are the caller's screen; the report follows on row 26.
    EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 25), caller);
    EXPECT_EQ(screen[25], "node message file C:\\DOROZ\\node1.ra (DOROZ): delivered and deleted (" +
                              std::to_string(size) + " bytes)");
    // The message scrolled the caller's screen: its first lines are gone from it, its last is there.
    EXPECT_EQ(std::count(caller.begin(), caller.end(), "line 40 of a long message"), 1);
    EXPECT_EQ(std::count(caller.begin(), caller.end(), "line 1 of a long message"), 0);
}

TEST(RunTerminalSize, OnASmallTerminalTheWarningIsThereAtTheEnd) {
    if (!TmuxSession::available()) GTEST_FAIL() << "tmux is installed by scripts/setup.sh";
    const TempDrive tree;
    longMessageTree(tree);
    const TmuxSession tmux;
    const std::string screen = runIn(tmux, 20, tree);
    EXPECT_NE(screen.find("this terminal is 80 x 20, smaller than the caller's 80 x 25 screen"), std::string::npos)
        << screen;
}

}  // namespace
