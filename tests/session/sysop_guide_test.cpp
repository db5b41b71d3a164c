// Every example of the sysop's guide (docs/SYSOP.md), run as it stands there:
// each ```console block in a fresh directory where build/ is this build and
// mybbs/ a copy of the example tree with its built language files; each "$ "
// line a command run by bash, its output (standard output and error together)
// the lines after it, where a line "..." stands for any lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/session/example_bbs_fixture.h"
#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
namespace ex = tarn::test::examplebbs;
using tarn::test::TempDrive;

// Commands written in the sysop's guide are carried out and their output is held against the lines
// printed below them. guideExamples reads the guide into examples, prepareDirectory fills a new
// directory for each one, and matches compares the output of every command. The commands of one
// example run in order in the same directory, so a later one sees the files an earlier one left.
// Each has a bash of its own, though, so a cd or a shell variable does not carry over.
fs::path sourceTree() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }
// The link names the running test executable, which must therefore lie one directory below the top
// of the build tree. This needs Linux's /proc.
fs::path buildTree() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

struct Command {
    std::string line;
    std::vector<std::string> expected;
};
struct Example {
    // The line of the opening fence, counted from 1; used only to point to the guide when a
    // command fails.
    std::size_t startLine;
    std::vector<Command> commands;
};

// Text in a block before its first "$ " line belongs to no command and is dropped. If the guide
// cannot be opened the result is empty, which the test's count check catches.
std::vector<Example> guideExamples() {
    std::ifstream in(sourceTree() / "docs" / "SYSOP.md");
    std::vector<Example> examples;
    bool inBlock = false;
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!inBlock && line == "```console") {
            inBlock = true;
            examples.push_back({number, {}});
        } else if (inBlock && line == "```") {
            inBlock = false;
        } else if (inBlock && line.rfind("$ ", 0) == 0) {
            examples.back().commands.push_back({line.substr(2), {}});
        } else if (inBlock && !examples.back().commands.empty()) {
            examples.back().commands.back().expected.push_back(line);
        }
    }
    return examples;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The output against the guide's lines, "..." matching any run of lines.
bool matches(const std::vector<std::string>& got, std::size_t g, const std::vector<std::string>& want, std::size_t w) {
    // Both lists must end together, so surplus output fails unless the guide ends with "...".
    if (w == want.size()) return g == got.size();
    if (want[w] == "...") {
        // Tries every length for the gap, from no line up to all that are left. With a, b, c
        // against a, "...", c the gap first tries to be empty, fails on b, then takes b and
        // matches.
        for (std::size_t skip = g; skip <= got.size(); ++skip)
            if (matches(got, skip, want, w + 1)) return true;
        return false;
    }
    return g < got.size() && got[g] == want[w] && matches(got, g + 1, want, w + 1);
}

void prepareDirectory(const TempDrive& scratch) {
    fs::create_directory_symlink(buildTree(), scratch.hostPath("build"));
    const fs::path example = sourceTree() / "examples" / "bbs";
    scratch.write("mybbs\\tarnhost.toml", ex::readAll(example / "tarnhost.toml"));
    for (const char* dir : {"DOROZ", "TARNWICK", "TXT"})
        for (const fs::directory_entry& e : fs::directory_iterator(example / dir))
            scratch.write(std::string("mybbs\\") + dir + "\\" + e.path().filename().string(), ex::readAll(e.path()));
    // The language files come from the build and not from the example tree, so the guide is tested
    // against what twlc makes now.
    for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
        scratch.write(std::string("mybbs\\LANG\\") + name, ex::readAll(ex::builtLanguage() / name));
}

TEST(SysopGuide, EveryExampleGivesWhatTheGuideShows) {
    const std::vector<Example> examples = guideExamples();
    // Without this an unreadable guide would pass, because the loop would have nothing to run.
    ASSERT_GE(examples.size(), 8u) << "the guide's examples were not found";
    for (const Example& example : examples) {
        const TempDrive scratch;
        prepareDirectory(scratch);
        for (const Command& command : example.commands) {
            SCOPED_TRACE("docs/SYSOP.md line " + std::to_string(example.startLine) + ": $ " + command.line);
            tarn::test::ToolRequest request;
            request.program = "/bin/bash";
            // Sends both streams to o.out, so errors appear among the output as on a sysop's
            // screen.
            request.args = {"-c", command.line + " 2>&1"};
            request.workingDirectory = scratch.root();
            const tarn::test::ToolOutcome o = tarn::test::runTool(request);
            EXPECT_FALSE(o.killedByWatchdog);
            EXPECT_TRUE(matches(linesOf(o.out), 0, command.expected, 0)) << "the command printed:\n" << o.out;
        }
    }
}

}  // namespace
