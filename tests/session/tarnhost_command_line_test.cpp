// tarnhost and twlc command lines behave like their neighbours': --version,
// one line naming the command and subcommand for every usage error with exit
// code 2 and a close match for a slip, help and exit 2 for tarnhost alone, and
// on a real terminal a warning for one smaller than the caller's screen and the
// report below the caller's screen. Every case runs the built executables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using tarn::test::ToolOutcome;
using tarn::test::ToolRequest;

// The built tarnhost and twlc are run as child processes, and their exit codes and output are
// compared with fixed texts. The usage, version and help tests go through tool, which captures
// standard output and standard error apart. The terminal test goes through interactiveRun instead,
// where a small Python driver gives tarnhost a pseudo-terminal of a chosen size and returns all
// that was written to it.
constexpr int kUsageError = 2;

// Leaves the working directory and the time limit at the defaults of ToolRequest.
ToolOutcome tool(const fs::path& program, std::vector<std::string> args) {
    ToolRequest request;
    request.program = program;
    request.args = std::move(args);
    return tarn::test::runTool(request);
}

TEST(CommandLine, EveryUsageErrorIsOneLineNamingTheSubcommandWithExitTwo) {
    struct Case {
        bool twlc;
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {false, {"rn"}, "tarnhost: unknown subcommand rn (did you mean run?); see tarnhost --help"},
        {false, {"shwo", "x"}, "tarnhost: unknown subcommand shwo (did you mean show?); see tarnhost --help"},
        {false, {"serv", "--bbs", "mybbs"}, "tarnhost: unknown subcommand serv (did you mean serve?); see tarnhost --help"},
        {false, {"run", "--nod", "2"}, "tarnhost run: unknown option --nod (did you mean --node?); see tarnhost run --help"},
        {false, {"send", "--bbs", "x", "--nod", "2", "hi"},
         "tarnhost send: unknown option --nod (did you mean --node?); see tarnhost send --help"},
        {false, {"run", "--node", "two"}, "tarnhost run: --node two: not a number; see tarnhost run --help"},
        {false, {"dosbox", "--node", "two"}, "tarnhost dosbox: --node two: not a number; see tarnhost dosbox --help"},
        {false, {"run", "--zzzzzz"}, "tarnhost run: unknown option --zzzzzz; see tarnhost run --help"},
        {false, {"run", "stray"}, "tarnhost run: unexpected argument stray; see tarnhost run --help"},
        {false, {"send", "hello"}, "tarnhost send: --bbs is required; see tarnhost send --help"},
        // render's --show speaks as run's does.
        {false, {"render", "--show", "bogus", "x"},
         "tarnhost render: --show: bogus not in {auto,screen,raw,none}; see tarnhost render --help"},
        {false, {"run", "--show", "bogus"},
         "tarnhost run: --show: bogus not in {auto,screen,raw,none}; see tarnhost run --help"},
        {true, {}, "twlc: give a subcommand (build, dump, check, index); see twlc --help"},
        {true, {"chek", "X.TWL"}, "twlc: unknown subcommand chek (did you mean check?); see twlc --help"},
        {true, {"build"}, "twlc build: source is required; see twlc build --help"},
        {true, {"check", "--nope", "X.TWL"}, "twlc check: unknown option --nope; see twlc check --help"},
        {true, {"dump", "X.TWL", "--ouput", "Y"}, "twlc dump: unknown option --ouput (did you mean --output?); see twlc dump --help"},
    };
    for (const Case& c : cases) {
        const ToolOutcome o = tool(c.twlc ? tarn::test::twlcPath() : tarn::test::tarnhostPath(), c.args);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(o.exitCode, kUsageError);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, std::string(c.line) + "\n");
    }
}

// The shared libraries a program loads, as the dynamic loader names them
// (LD_DEBUG=files): each "file=NAME" once.
std::set<std::string> librariesLoaded(const fs::path& program, std::vector<std::string> args) {
    ToolRequest request;
    request.program = program;
    request.args = std::move(args);
    request.environment["LD_DEBUG"] = "files";
    const ToolOutcome o = tarn::test::runTool(request);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    std::set<std::string> names;
    for (std::size_t at = o.err.find("file="); at != std::string::npos; at = o.err.find("file=", at + 1)) {
        const std::size_t end = o.err.find_first_of(" \t\n", at);
        names.insert(o.err.substr(at + 5, end - at - 5));
    }
    return names;
}

// Starting takes only what every subcommand needs: the picture library and
// its image codecs are loaded when a picture is asked for.
TEST(CommandLine, StartingLoadsAtMostTwentyFiveLibrariesAndNoImageCodec) {
    const std::set<std::string> loaded = librariesLoaded(tarn::test::tarnhostPath(), {"--version"});
    std::string names;
    for (const std::string& name : loaded) names += name + " ";
    EXPECT_FALSE(loaded.empty()) << "the loader named no library";
    EXPECT_LE(loaded.size(), 25u) << names;
    for (const std::string& name : loaded) {
        EXPECT_EQ(name.find("ansilove"), std::string::npos) << names;
        EXPECT_EQ(name.find("libgd"), std::string::npos) << names;
    }
}

TEST(CommandLine, VersionAndHelp) {
    for (const fs::path& program : {tarn::test::tarnhostPath(), tarn::test::twlcPath()}) {
        const ToolOutcome version = tool(program, {"--version"});
        EXPECT_EQ(version.exitCode, 0);
        // The expected name is taken from the executable's file name, so one loop serves both
        // programs.
        EXPECT_EQ(version.out, program.filename().string() + " 1.0.0\n");
        const ToolOutcome help = tool(program, {"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("Usage: " + program.filename().string()), std::string::npos) << help.out;
    }
    // tarnhost alone says what it takes, and that is no success.
    const ToolOutcome alone = tool(tarn::test::tarnhostPath(), {});
    // The help goes to standard output as with --help, but the exit code is 2 and not 0.
    EXPECT_EQ(alone.exitCode, kUsageError);
    EXPECT_NE(alone.out.find("Usage: tarnhost [OPTIONS] [SUBCOMMAND]"), std::string::npos) << alone.out;
    // The blanks on both sides make each name match as a whole word: "  dos " is not found in the
    // line for dosbox.
    for (const char* sub : {"run", "send", "show", "dosbox", "render", "profile", "dos"})
        EXPECT_NE(alone.out.find(std::string("  ") + sub + " "), std::string::npos) << sub;
}

// An interactive run on a real terminal (a pseudo-terminal of a given size):
// what reaches the terminal, the caller typing a space and Enter once the
// caller's screen has started.
std::string interactiveRun(int columns, int rows) {
    // With python -c, argv[1] and argv[2] are the size, and argv[3] onwards is the command with
    // its own name first, as execv wants it. The child sets the window size before execv, so
    // tarnhost finds it in place from the start. The parent collects output until the terminal
    // closes, which Linux may report as an OSError, or until 60 seconds are over. It types only
    // after ESC[2J has been seen and a short pause has passed, so the keys do not arrive before
    // the caller's screen.
    static const char* kDriver = R"(
import os, pty, sys, fcntl, termios, struct, select, time
columns, rows = int(sys.argv[1]), int(sys.argv[2])
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack('HHHH', rows, columns, 0, 0))
    os.execv(sys.argv[3], sys.argv[3:])
out, typed, deadline = b'', False, time.time() + 60
while time.time() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    if not typed and b'\x1b[2J' in out:
        time.sleep(0.3)
        os.write(fd, b' \r')
        typed = True
os.waitpid(pid, 0)
sys.stdout.buffer.write(out)
)";
    ToolRequest request;
    request.program = "/usr/bin/python3";
    request.args = {"-c", kDriver, std::to_string(columns), std::to_string(rows), tarn::test::tarnhostPath().string(),
                    "run"};
    // Longer than the driver's own 60 seconds, so that its reading loop gives up before the
    // watchdog steps in.
    request.watchdogSeconds = 90;
    return tarn::test::runTool(request).out;
}

// Runs once at 60 x 20, below the caller's 80 x 25 in both directions, and once at 100 x 40, which
// has room to spare. The order of texts in the captured stream stands for their order on the
// terminal.
TEST(CommandLine, AnInteractiveRunWarnsOfASmallTerminalAndReportsBelowTheCallersScreen) {
    const std::string small = interactiveRun(60, 20);
    const std::size_t warning = small.find("tarnhost run: this terminal is 60 x 20, smaller than the caller's 80 x 25 screen");
    EXPECT_NE(warning, std::string::npos) << small;
    EXPECT_LT(warning, small.find("\x1b[2J")) << "the warning comes before the caller's screen";

    const std::string large = interactiveRun(100, 40);
    EXPECT_EQ(large.find("this terminal is"), std::string::npos) << large;
    // ESC[25;1H moves to the first column of row 25. The last such move is taken, since the
    // caller's screen may itself have gone there earlier.
    const std::size_t below = large.rfind("\x1b[25;1H\r");
    const std::size_t report = large.find("node message file C:\\DOROZ\\node1.ra (DOROZ): delivered and deleted");
    // Stops here when the report is missing, as its position is needed for the comparison below.
    ASSERT_NE(report, std::string::npos) << large;
    EXPECT_NE(below, std::string::npos) << large;
    EXPECT_LT(below, report) << "the report starts below the caller's 25 rows";
}

}  // namespace
