// Every console example of the sysop's guide (docs/SYSOP.md) and of the README,
// run as it stands there: each ```console block in a fresh directory where
// build/ is this build and examples/ the source's example trees, and where the
// guide's first block, which makes mybbs/ as a sysop makes it, has run (but for
// that block itself); each "$ " line a command run by bash, its output
// (standard output and error together) the lines after it, where a line "..."
// stands for any lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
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

std::vector<Example> consoleExamples(const fs::path& document) {
    std::ifstream in(document);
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

// The output against the document's lines, "..." matching any run of lines.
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

tarn::test::ToolOutcome bash(const std::string& line, const TempDrive& scratch) {
    tarn::test::ToolRequest request;
    request.program = "/bin/bash";
    request.args = {"-c", line + " 2>&1"};
    request.workingDirectory = scratch.root();
    return tarn::test::runTool(request);
}

// Runs each example of the document; making: the guide's block that makes mybbs/.
void runExamples(const std::string& name, const std::vector<Example>& examples, const Example* making) {
    for (const Example& example : examples) {
        const TempDrive scratch;
        fs::create_directory_symlink(buildTree(), scratch.hostPath("build"));
        fs::create_directory_symlink(sourceTree() / "examples", scratch.hostPath("examples"));
        if (making != nullptr && &example != making) {
            for (const Command& command : making->commands) {
                const tarn::test::ToolOutcome made = bash(command.line, scratch);
                ASSERT_EQ(made.exitCode, 0) << "making mybbs/: $ " << command.line << "\n" << made.out;
            }
        }
        for (const Command& command : example.commands) {
            SCOPED_TRACE(name + " line " + std::to_string(example.startLine) + ": $ " + command.line);
            const tarn::test::ToolOutcome o = bash(command.line, scratch);
            EXPECT_FALSE(o.killedByWatchdog);
            EXPECT_TRUE(matches(linesOf(o.out), 0, command.expected, 0)) << "the command printed:\n" << o.out;
        }
    }
}

const std::vector<Example>& guide() {
    static const std::vector<Example> examples = consoleExamples(sourceTree() / "docs" / "SYSOP.md");
    return examples;
}

TEST(SysopGuide, EveryExampleGivesWhatTheGuideShows) {
    ASSERT_GE(guide().size(), 8u) << "the guide's examples were not found";
    // The first makes mybbs/, and says so.
    ASSERT_FALSE(guide().front().commands.empty());
    EXPECT_NE(guide().front().commands.front().line.find(" mybbs"), std::string::npos);
    runExamples("docs/SYSOP.md", guide(), &guide().front());
}

TEST(Readme, EveryConsoleExampleGivesWhatTheReadmeShows) {
    const std::vector<Example> examples = consoleExamples(sourceTree() / "README.md");
    ASSERT_GE(examples.size(), 4u) << "the README's examples were not found";
    runExamples("README.md", examples, &guide().front());
}

}  // namespace
