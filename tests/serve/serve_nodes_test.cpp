// Many callers: the lowest free node for each, the board full beyond the last,
// a stop that ends every session as a hang-up, the idle limit, and a caller
// whose line stalls without holding up another node. Bad command lines too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>

#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

// The parameter is the build name, "native" or "image". Each test hands it to serveArgs through
// GetParam(), so every TEST_P below runs once against each build.
class ServeNodes : public ::testing::TestWithParam<std::string> {};

// A socket listening on a free port of the loopback; -1 (errno set) when it
// cannot be made.
int loopbackListener(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

TEST_P(ServeNodes, EachCallerGetsTheLowestFreeNodeAndOneBeyondTheLastIsTurnedAway) {
    const ExampleTree tree;
    ServeProcess server(serveArgs(tree, GetParam(), {"--nodes", "2"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    auto first = std::make_unique<TelnetCaller>(server.port());
    ASSERT_TRUE(first->waitFor(kReadOn));   // node 1's message
    TelnetCaller second(server.port());
    ASSERT_TRUE(second.waitFor("Private message"));   // node 2's
    TelnetCaller third(server.port());
    ASSERT_TRUE(third.waitForClose());
    EXPECT_TRUE(contains(third.received(), "This board's 2 nodes are all busy; please call again later."))
        << third.received();

    // The first goes: node 1 is free again, and its message, not shown to its
    // end, waits for the next caller there.
    const int firstPort = first->localPort();
    first.reset();
    ASSERT_TRUE(server.waitForSessions(1));
    EXPECT_TRUE(contains(sessionOf(server, firstPort), "node 1 ")) << sessionOf(server, firstPort);
    const std::unique_ptr<TelnetCaller> fourthCaller = callWhenFree(server.port());
    TelnetCaller& fourth = *fourthCaller;
    ASSERT_TRUE(fourth.waitFor(kReadOn)) << fourth.received();
    fourth.type(" ");
    ASSERT_TRUE(fourth.waitFor(kPressEnter));
    fourth.type("\r");
    ASSERT_TRUE(fourth.waitForClose());
    second.type(" ");   // node 2's message runs a command line: no press-Enter prompt
    ASSERT_TRUE(second.waitForClose());
    ASSERT_TRUE(server.waitForSessions(3));

    const std::string fourthLog = sessionOf(server, fourth.localPort());
    EXPECT_TRUE(contains(fourthLog, "node 1 ")) << fourthLog;
    EXPECT_TRUE(contains(fourthLog, "(DOROZ): delivered and deleted")) << fourthLog;
    const std::string secondLog = sessionOf(server, second.localPort());
    EXPECT_TRUE(contains(secondLog, "node 2 ")) << secondLog;
    EXPECT_TRUE(contains(secondLog, "C:\\TARNWICK\\node2.ra (TARNWICK): delivered and deleted")) << secondLog;
    EXPECT_TRUE(contains(secondLog, "; host menu function 7: \"RATIO *# *X\"")) << secondLog;
    EXPECT_TRUE(contains(fourthLog, "; language file C:\\LANG\\ENGLISH.TWL: used, its prompts found through ENGLISH.TLI"))
        << fourthLog;
    EXPECT_TRUE(contains(fourthLog, "; display file C:\\TXT\\BULLETIN: .ANS shown")) << fourthLog;
    EXPECT_FALSE(tree.drive().exists(kNode1Message));
    EXPECT_FALSE(tree.drive().exists(kNode2Message));
    bool turnedAway = false;
    for (const std::string& line : server.lines())
        turnedAway = turnedAway || contains(line, "caller 127.0.0.1:" + std::to_string(third.localPort()) +
                                                      " turned away: all 2 nodes are busy");
    EXPECT_TRUE(turnedAway);
    EXPECT_EQ(server.stop(), 0);
    // Every line has its date and time, and each caller's connection is told
    // when it comes, before its session's end.
    const std::regex dated("^20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9][+-][0-9]{4} ");
    const std::vector<std::string> lines = server.lines();
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_search(line, dated)) << line;
    for (const TelnetCaller* caller : {&second, &fourth}) {
        const std::string peer = "peer 127.0.0.1:" + std::to_string(caller->localPort());
        const auto connected = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return contains(l, " connected: " + peer + " on 127.0.0.1:" + std::to_string(server.port()));
        });
        const auto ended = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return contains(l, " " + peer + " start "); });
        ASSERT_NE(connected, lines.end()) << peer;
        EXPECT_LT(connected, ended) << peer;
    }
}

TEST_P(ServeNodes, AStopEndsEverySessionAsAHangUpKeepsTheMessagesAndClosesThePort) {
    const ExampleTree tree;
    ServeProcess server(serveArgs(tree, GetParam(), {"--nodes", "2"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller one(server.port());
    ASSERT_TRUE(one.waitFor(kReadOn));
    TelnetCaller two(server.port());
    ASSERT_TRUE(two.waitFor(kReadOn));
    const std::string message1 = tree.drive().read(kNode1Message);
    const std::string message2 = tree.drive().read(kNode2Message);

    EXPECT_EQ(server.stop(SIGTERM), 0) << server.errors();
    EXPECT_TRUE(one.waitForClose(std::chrono::seconds(5)));
    EXPECT_TRUE(two.waitForClose(std::chrono::seconds(5)));
    const std::vector<std::string> sessions = server.sessionLines();
    ASSERT_EQ(sessions.size(), 2u);
    for (const std::string& line : sessions)
        EXPECT_TRUE(contains(line, ": the caller hung up: the host was told to stop")) << line;
    for (const TelnetCaller* caller : {&one, &two})
        EXPECT_TRUE(contains(caller->received(), "\r\nSorry, the board is going down and hangs up now.")) << caller->received();
    EXPECT_EQ(tree.drive().read(kNode1Message), message1);
    EXPECT_EQ(tree.drive().read(kNode2Message), message2);
    EXPECT_FALSE(TelnetCaller(server.port()).connected());
    EXPECT_TRUE(contains(server.lines().back(), "stopped; the port is closed")) << server.lines().back();
}

TEST_P(ServeNodes, ACallerWhoTypesNothingIsHungUpOnAtTheIdleLimit) {
    const ExampleTree tree;
    ServeProcess server(serveArgs(tree, GetParam(), {"--idle", "1"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller caller(server.port());
    ASSERT_TRUE(caller.waitFor(kReadOn));
    ASSERT_TRUE(caller.waitForClose(std::chrono::seconds(20)));
    ASSERT_TRUE(server.waitForSessions(1));
    const std::string log = sessionOf(server, caller.localPort());
    EXPECT_TRUE(contains(log, ": the caller hung up: the caller typed nothing for 1 second")) << log;
    EXPECT_TRUE(contains(caller.received(), "\r\nYou were idle too long, so the board hangs up.")) << caller.received();
    EXPECT_TRUE(tree.drive().exists(kNode1Message));
    EXPECT_EQ(server.stop(), 0);
}

// A caller that takes no output fills its line and is hung up on at the idle
// limit, while a caller on the next node is served from start to end.
TEST_P(ServeNodes, ACallerWhoseLineStallsHoldsUpNoOtherNode) {
    // The text grows by whole lines of 56 bytes until it reaches 2 MiB (2,097,152 bytes): 37,449
    // lines fall 8 bytes short, so it ends at 37,450 lines, 2,097,200 bytes. It has to be far more
    // than the socket buffers hold, or the server could send it all and never stall.
    std::string huge;
    while (huge.size() < (2u << 20)) huge += "a long node message that nobody reads, line after line\r\n";
    const ExampleTree tree(&huge);
    ServeProcess server(serveArgs(tree, GetParam(), {"--nodes", "2", "--idle", "2"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    // A plain socket stands in for TelnetCaller here, because nothing may read from this
    // connection.
    const int stalling = ::socket(AF_INET, SOCK_STREAM, 0);
    // The small receive buffer is set before connect, so that it already limits the window the
    // connection starts with and the line fills early.
    const int small = 4096;
    ::setsockopt(stalling, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(stalling, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // The stalled session holds node 1 (the lowest), so this caller is node 2.
    ::usleep(200'000);
    TelnetCaller other(server.port());
    ASSERT_TRUE(other.waitFor(kReadOn));
    other.type(" ");
    ASSERT_TRUE(other.waitForClose());
    ASSERT_TRUE(server.waitForSessions(2, std::chrono::seconds(30)));
    // The order of the lines is part of the check: the caller on node 2 finishes while the stalled
    // session is still waiting out its 2 seconds, so node 2 comes first.
    const std::vector<std::string> sessions = server.sessionLines();
    EXPECT_TRUE(contains(sessions[0], "node 2 ") && contains(sessions[0], ": the run ended")) << sessions[0];
    EXPECT_TRUE(contains(sessions[1], "node 1 ") &&
                contains(sessions[1], ": the caller hung up: the caller took no output for 2 seconds"))
        << sessions[1];
    EXPECT_EQ(tree.drive().read(kNode1Message), huge);
    EXPECT_FALSE(tree.drive().exists(kNode2Message));
    ::close(stalling);
    EXPECT_EQ(server.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, ServeNodes, ::testing::Values("native", "image"));

std::vector<std::string> fileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// --log appends what standard output gets to a file; SIGHUP reopens it, so a
// log renamed away keeps its lines and the next go to a new file, while the
// server and its sessions go on. Without --log, SIGHUP stops the server.
TEST(ServeLogFile, TheLogFileGetsEveryLineAndSighupReopensIt) {
    const ExampleTree tree;
    const TempDrive logs;
    const fs::path log = logs.root() / "serve.log";
    const fs::path rotated = logs.root() / "serve.log.1";
    ServeProcess server(serveArgs(tree, "native", {"--log", log.string()}));
    ASSERT_NE(server.port(), 0) << server.errors();
    {
        TelnetCaller first(server.port());
        ASSERT_TRUE(first.answerPrompts());
    }
    ASSERT_TRUE(server.waitForSessions(1));
    fs::rename(log, rotated);
    ::kill(server.pid(), SIGHUP);
    ASSERT_TRUE(server.waitForLine("reopened on signal 1"));
    {
        TelnetCaller second(server.port());
        ASSERT_TRUE(second.answerPrompts());   // node 1 or 2, whichever is free first
    }
    ASSERT_TRUE(server.waitForSessions(2));
    EXPECT_EQ(server.stop(), 0);

    const std::vector<std::string> out = server.lines();
    std::vector<std::string> both = fileLines(rotated);
    const std::size_t before = both.size();
    for (const std::string& line : fileLines(log)) both.push_back(line);
    EXPECT_EQ(both, out);
    ASSERT_GE(before, 3u);
    EXPECT_TRUE(contains(both[0], "tarnhost serve: listening on"));
    EXPECT_TRUE(contains(both[1], "node 1 connected: peer 127.0.0.1:"));
    EXPECT_TRUE(contains(both[2], "node 1 peer 127.0.0.1:") && contains(both[2], "delivered and deleted")) << both[2];
    ASSERT_GT(both.size(), before);
    EXPECT_TRUE(contains(both[before], "tarnhost serve: the log " + log.string() + " reopened on signal 1")) << both[before];
    EXPECT_TRUE(contains(both.back(), "stopped; the port is closed"));

    ServeProcess plain(serveArgs(tree, "native"));
    ASSERT_NE(plain.port(), 0) << plain.errors();
    EXPECT_EQ(plain.stop(SIGHUP), 0);
    EXPECT_TRUE(contains(plain.lines().back(), "stopped; the port is closed"));
}

// inetd's "wait" style: the listening socket is handed over as standard input
// (--listen fd:0), and callers reach the board through it.
TEST(ServeInheritedListener, ACallerReachesTheBoardThroughAListenerHandedOver) {
    const ExampleTree tree;
    const TempDrive scratch;
    int port = 0;
    const int listener = loopbackListener(4, port);
    ASSERT_GE(listener, 0) << std::strerror(errno);
    const std::string out = scratch.hostPath("out").string();
    std::vector<std::string> words{tarnhostPath().string(), "serve", "--bbs", tree.root(), "--build", "native",
                                   "--listen", "fd:0"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::dup2(listener, STDIN_FILENO);
        const int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(listener);
    {
        TelnetCaller caller(port);
        EXPECT_TRUE(caller.answerPrompts()) << caller.received();
        EXPECT_TRUE(contains(caller.received(), std::string(kReadOn))) << caller.received();
    }
    EXPECT_FALSE(tree.drive().exists(kNode1Message)) << "the message was not delivered";
    ::kill(server, SIGTERM);
    int status = 0;
    ::waitpid(server, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> lines = fileLines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(contains(lines[0], "listening on 127.0.0.1:" + std::to_string(port) + " (fd 0)")) << lines[0];
}

TEST(ServeCommandLine, EveryBadCommandLineEndsAtOnceWithExitCodeTwo) {
    const ExampleTree tree;
    int port = 0;
    const int taken = loopbackListener(1, port);
    ASSERT_GE(taken, 0) << std::strerror(errno);
    const std::string takenPort = "127.0.0.1:" + std::to_string(port);
    const TempDrive logs;
    const fs::path fifo = logs.root() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = logs.root() / "link.log";
    fs::create_symlink(logs.root() / "elsewhere.log", link);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--bbs", tree.root(), "--listen", takenPort}, "cannot listen on " + takenPort},
        {{"--bbs", tree.root(), "--listen", "2323"}, "--listen wants ADDRESS:PORT"},
        {{"--bbs", tree.root(), "--listen", "localhost:2323"}, "not a numeric address and port"},
        {{"--bbs", tree.root(), "--listen", "127.0.0.1:99999"}, "not a numeric address and port"},
        {{"--bbs", tree.root(), "--nodes", "0"}, "--nodes"},
        {{"--bbs", tree.root(), "--idle", "0"}, "--idle"},
        {{"--bbs", (tree.drive().root() / "missing").string()}, "tarnhost serve: "},
        {{"--listen", "127.0.0.1:0"}, "--bbs"},
        {{"--bbs", tree.root(), "--log", fifo.string()}, "a FIFO; the log is written only to a regular file"},
        {{"--bbs", tree.root(), "--log", link.string()}, "a symbolic link; the log is never written through one"},
        {{"--bbs", tree.root(), "--log", tree.root()}, "--log " + tree.root() + ": "},
        {{"--bbs", tree.root(), "--listen", "fd:0"}, "descriptor 0 is no listening stream socket"},
        {{"--bbs", tree.root(), "--listen", "fd:99"}, "descriptor 99 is not open"},
        {{"--bbs", tree.root(), "--listen", "fd:x"}, "fd: wants the number of a descriptor"},
        {{"--bbs", tree.root(), "--log", (tree.drive().root() / "no" / "such.log").string()}, "No such file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"serve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRequest request;
        request.program = tarnhostPath();
        request.args = args;
        request.watchdogSeconds = 20;
        const ToolOutcome outcome = runTool(request);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, c.says)) << outcome.err;
        EXPECT_TRUE(outcome.out.empty() || !contains(outcome.out, "listening")) << outcome.out;
    }
    ::close(taken);
    EXPECT_FALSE(fs::exists(logs.root() / "elsewhere.log"));
}

// Without --nodes, serve runs the board's nodes as its settings give them
// (nodes = N, which send --all and who read too); --nodes overrides them, and
// a count beyond what serve runs is refused before the port opens.
TEST(ServeNodeCount, TheSettingsNodesAreTheBoardsUnlessNodesIsGiven) {
    const ExampleTree tree;
    const std::string settings = tree.drive().read("tarnhost.toml");
    const std::size_t at = settings.find("nodes = 4");
    ASSERT_NE(at, std::string::npos);
    std::string one = settings;
    one.replace(at, 9, "nodes = 1");
    tree.drive().write("tarnhost.toml", one);
    {
        ServeProcess server(serveArgs(tree, "native"));
        ASSERT_NE(server.port(), 0) << server.errors();
        TelnetCaller first(server.port());
        ASSERT_TRUE(first.waitFor(kReadOn));
        TelnetCaller second(server.port());
        ASSERT_TRUE(second.waitForClose());
        EXPECT_TRUE(contains(second.received(), "This board's 1 node is busy")) << second.received();
        EXPECT_EQ(server.stop(), 0);
        EXPECT_TRUE(contains(server.lines().front(), " for 1 node, ")) << server.lines().front();
    }
    {
        ServeProcess server(serveArgs(tree, "native", {"--nodes", "2"}));
        ASSERT_NE(server.port(), 0) << server.errors();
        EXPECT_EQ(server.stop(), 0);
        EXPECT_TRUE(contains(server.lines().front(), " for 2 nodes, ")) << server.lines().front();
    }
    std::string many = settings;
    many.replace(at, 9, "nodes = 300");
    tree.drive().write("tarnhost.toml", many);
    const ToolOutcome refused = runTool(ToolRequest{tarnhostPath(), {"serve", "--bbs", tree.root(), "--listen", "127.0.0.1:0"}});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_TRUE(contains(refused.err, "nodes = 300")) << refused.err;
}

}  // namespace
}  // namespace tarn::test::serve
