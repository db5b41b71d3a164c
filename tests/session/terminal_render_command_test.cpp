// tarnhost render as a user runs it: --ops lists the driver operations in the
// form other tools read, and --trace gives the same host calls on both builds;
// tarnhost profile (and --profile) counts the image's instructions by function.
// Skipped when tarnhost has not been built beside the plug-ins.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "host/session/Session.h"

namespace tarn::test {
namespace {

// The build puts tarnhost in tools/ beside tests/ (where the probe lives).
std::filesystem::path tarnhostBinary() {
    // The first parent_path drops the file name and the next two climb two directories, so a probe
    // at B/tests/x/p.so gives B/tools/tarnhost.
    return std::filesystem::path(PluginPaths::probe().native).parent_path().parent_path().parent_path() / "tools" /
           "tarnhost";
}

// Output and errors of one command, interleaved by the shell's 2>&1. The status is the raw wait
// status from pclose, not an exit code, and stays -1 when popen fails; exitCode() decodes it.
struct CommandRun {
    int status = -1;
    std::vector<std::string> lines;
};

// The arguments go to the shell as they stand and only the binary's path is quoted here, so
// callers must quote file names themselves, as fileWith() does.
CommandRun run(const std::string& arguments) {
    CommandRun result;
    const std::string command = "'" + tarnhostBinary().string() + "' " + arguments + " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return result;
    std::string line;
    // The character is held in an int so that a 0xFF byte in the output stays distinct from EOF.
    // Reading to the end before pclose keeps the child from blocking on a full pipe.
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        if (c == '\n') {
            result.lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // Keeps a last line that has no newline; blank lines inside the output are kept as empty
    // strings.
    if (!line.empty()) result.lines.push_back(line);
    result.status = ::pclose(out);
    return result;
}

class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(tarnhostBinary(), ec)) GTEST_SKIP() << "no " << tarnhostBinary();
        // The process id keeps test processes running at the same time off each other's file.
        // After a skip file_ stays empty, which TearDown checks before it removes anything.
        file_ = std::filesystem::temp_directory_path() / ("render-command-" + std::to_string(::getpid()) + ".ans");
    }
    void TearDown() override {
        std::error_code ec;
        if (!file_.empty()) std::filesystem::remove(file_, ec);
    }
    // Every call in a test overwrites the same file, so only the latest bytes exist. The temporary
    // stream closes at the end of its statement, so the file is complete before a command reads
    // it.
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
        "state column=12 row=7 foreground=14 background=1 lineCount=0 savedColumn=9 savedRow=7",
    };
    EXPECT_EQ(r.lines, expected);
}

TEST_F(RenderCommandTest, TraceIsTheSameOnBothBuilds) {
    // The literal is split before AV because A is a hex digit and would otherwise be read as part
    // of the \x05 escape.
    const std::string file = fileWith("\x1b[2J\x1b[1;31mRed\\hy yellow\x16\x08\x05\x05" "AV\x19*\x04\x1bx\\no\x1b[6n");
    const CommandRun native = run("render --trace --show screen " + file);
    const CommandRun image = run("render --trace --show screen --build image " + file);
    EXPECT_EQ(native.status, 0);
    EXPECT_EQ(image.status, 0);
    // Stops two equally empty outputs from passing as the same, and makes lines[0] valid below.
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

// The profile's lines parsed: instructions by function, the total, host calls
// by service and the per-byte line.
struct Profile {
    std::map<std::string, unsigned long long> functions;
    unsigned long long total = 0;
    // Added up from the function rows while parsing, so that tests can hold it against the total
    // the tool prints.
    unsigned long long rowSum = 0;
    std::map<std::string, unsigned long long> calls;
    std::string perByte;
};

// Goes through the output as a sequence of parts: nothing counts before the profile header, then
// come the function rows, then the host calls, and a bare --- ends it.
Profile parseProfile(const std::vector<std::string>& lines) {
    Profile p;
    enum { Before, Table, Calls, After } part = Before;
    for (const std::string& line : lines) {
        if (line.rfind("--- profile:", 0) == 0) {
            part = Table;
            continue;
        }
        if (part == Table && line.find("instructions") != std::string::npos && line.find("function") != std::string::npos)
            continue;
        if (part == Table && line.rfind("host calls: ", 0) == 0) {
            part = Calls;
            continue;
        }
        if (part == Calls && line.rfind("displayed bytes: ", 0) == 0) p.perByte = line;
        if (line == "---") part = After;
        if (part == Table) {
            unsigned long long count = 0;
            char share[16];
            int used = 0;
            // %n is not counted in sscanf's result, so 2 means both fields were read; blank or
            // non-numeric lines give less and are skipped. The width of 15 leaves room for the
            // terminating null.
            if (std::sscanf(line.c_str(), "%llu %15s%n", &count, share, &used) < 2) continue;
            // Columns are parted by at least two spaces, so a function name with single spaces in
            // it stays whole.
            std::size_t name = line.find("  ", static_cast<std::size_t>(used));
            while (name < line.size() && line[name] == ' ') ++name;
            // With a per-byte column the name follows one more number.
            std::string rest = line.substr(name);
            // A function name cannot begin with a digit, so a leading digit marks the extra
            // column: "1.25  foo(int)" is cut to "foo(int)".
            if (!rest.empty() && (std::isdigit(static_cast<unsigned char>(rest[0])) != 0)) {
                const std::size_t gap = rest.find("  ");
                rest = gap == std::string::npos ? rest : rest.substr(rest.find_first_not_of(' ', gap));
            }
            // The total is kept out of rowSum, which would otherwise come to twice the real sum.
            if (rest == "total") {
                p.total = count;
            } else {
                p.functions[rest] = count;
                p.rowSum += count;
            }
        } else if (part == Calls) {
            unsigned long long count = 0;
            char service[64];
            if (std::sscanf(line.c_str(), "%llu %63s", &count, service) == 2) p.calls[service] = count;
        }
    }
    return p;
}

// A command ended by a signal, or one that popen could not start, gives -1 and so never matches an
// expected exit code.
int exitCode(const CommandRun& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

constexpr int kSetupFailed = 2;

TEST_F(RenderCommandTest, ProfileCountsTheImagesInstructionsByFunctionForADisplayFile) {
    const std::string text = "plain text, forty characters of it......";
    const std::string file = fileWith(text + "\x1b[1;31mred");
    const CommandRun r = run("profile " + file);
    ASSERT_EQ(exitCode(r), 0);
    Profile p = parseProfile(r.lines);
    // Without this an output with no table would pass the next check as 0 == 0.
    ASSERT_GT(p.total, 0u);
    EXPECT_EQ(p.rowSum, p.total) << "every instruction goes to one function";
    // Looks up with find because operator[] would add a zero entry for a missing name and upset
    // the comparison of the two function maps below.
    const auto executed = [&p](const std::string& function) {
        const auto it = p.functions.find(function);
        return it == p.functions.end() ? 0ull : it->second;
    };
    EXPECT_GT(executed("terminal::OutputStream::writeChar(char)"), 0u);
    EXPECT_GT(executed("terminal::AnsiHandler::start(char)"), 0u);
    EXPECT_GT(executed("tw_call_host"), 0u) << "the gate's assembly routine has its own row";
    // 40 characters of text and the 3 of "red" make 43 calls; the 7 bytes of the colour code make
    // none, though they count among the 50 displayed bytes below.
    EXPECT_EQ(p.calls["putc_user"], text.size() + 3) << "one host call a plain character";
    // The host calls by service are the trace's calls, counted.
    const CommandRun trace = run("render --display --trace --show none --build image " + file);
    std::map<std::string, unsigned long long> traced;
    // The service is the text before the first parenthesis. A line without one is counted whole,
    // so any stray output makes the maps differ.
    for (const std::string& line : trace.lines) ++traced[line.substr(0, line.find('('))];
    EXPECT_EQ(p.calls, traced);
    EXPECT_EQ(p.perByte.rfind("displayed bytes: " + std::to_string(text.size() + 10) + "; per displayed byte: ", 0), 0u)
        << p.perByte;
    // render --display --profile is the same run: the same counts, instruction for instruction.
    const CommandRun render = run("render --display --profile --show none " + file);
    ASSERT_EQ(exitCode(render), 0);
    const Profile again = parseProfile(render.lines);
    EXPECT_EQ(again.functions, p.functions);
    EXPECT_EQ(again.calls, p.calls);
}

TEST_F(RenderCommandTest, ProfileOfARunShowsTheNodeMessageJobAndItsMessage) {
    const CommandRun r = run("profile");
    ASSERT_EQ(exitCode(r), 0);
    Profile p = parseProfile(r.lines);
    EXPECT_GT(p.functions["job::deliverNodeMessage(job::PromptOutput&)"], 0u);
    EXPECT_EQ(p.rowSum, p.total);
    EXPECT_GT(p.calls["putc_user"], 100u);
    // The host calls by service are those of the run's call log, counted.
    const CommandRun trace = run("run --trace=all --show none");
    std::map<std::string, unsigned long long> traced;
    // A run prints more than its calls, so only lines between the call log's header and the
    // closing --- are counted.
    bool inLog = false;
    for (const std::string& line : trace.lines) {
        if (line.rfind("--- call log", 0) == 0) inLog = true;
        else if (line == "---") inLog = false;
        else if (inLog) ++traced[line.substr(0, line.find('('))];
    }
    EXPECT_EQ(p.calls, traced);
    // The example's node message, every byte of it.
    const std::filesystem::path message =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "bbs" / "DOROZ" / "node1.ra";
    EXPECT_EQ(p.perByte.rfind("displayed bytes: " + std::to_string(std::filesystem::file_size(message)) + "; ", 0), 0u)
        << p.perByte;
}

TEST_F(RenderCommandTest, ProfileRefusesTheNativeBuildAndSymbolsItCannotRead) {
    const std::string file = fileWith("x");
    struct Case {
        const char* what;
        std::string arguments;
        const char* message;
    };
    // The one-byte display file doubles as the symbol file that is not ELF; its path already
    // carries the shell quotes.
    const std::string notElf = file;
    const Case cases[] = {
        {"render on the native build", "render --profile --build native " + file, "use --build image"},
        {"run on the native build", "run --profile --build native --show none", "use --build image"},
        {"no such symbol file", "profile --elf /nonexistent/PROBE.elf " + file, "no symbols for the profile"},
        {"a directory for symbols", "profile --elf /tmp " + file, "no symbols for the profile"},
        {"a file that is not ELF", "profile --elf " + notElf + " " + file, "the profile's symbols:"},
        {"run, not ELF", "run --profile --show none --elf " + notElf, "the profile's symbols:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun r = run(c.arguments);
        // The exact code is compared, so a crash or another kind of failure does not pass for a
        // refusal.
        EXPECT_EQ(exitCode(r), kSetupFailed);
        ASSERT_EQ(r.lines.size(), 1u) << "one message, before anything runs";
        EXPECT_NE(r.lines[0].find(c.message), std::string::npos) << r.lines[0];
    }
}

}  // namespace
}  // namespace tarn::test
