// A load: 32 callers at once on 8 nodes, in turns (a caller finding the board
// full calls again), while new node messages keep arriving (tarnhost send) for
// nodes whose last one has gone. Every message is delivered to exactly one caller or is
// still waiting in its file at the end; none is lost or shown twice. The
// figures (sessions, wall time, the slowest session) are printed, not judged.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

constexpr int kNodes = 8;
constexpr int kCallers = 32;
constexpr int kMostMessages = 40;

std::string tokenText(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "TOKEN-%03d.", n);
    return text;
}

// As tarnhost send names a new one: the test's own checks see the host's
// case-sensitive names.
std::string messageFile(int node) { return "DOROZ\\node" + std::to_string(node) + ".ra"; }

// Leaves a message for the node with tarnhost send, as another node would, but
// only when none is waiting: an append to a file that a session is reading to
// its end and deleting could come between the two (the plug-in takes no lock).
bool leaveMessage(const TempDrive& drive, int node, int token) {
    if (drive.exists(messageFile(node))) return false;
    ToolRequest request;
    request.program = tarnhostPath();
    request.args = {"send", "--bbs", drive.root().string(), "--node", std::to_string(node),
                    "Load message " + tokenText(token)};
    request.watchdogSeconds = 30;
    const ToolOutcome sent = runTool(request);
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    return sent.exitCode == 0;
}

class ServeLoad : public ::testing::TestWithParam<std::string> {};

TEST_P(ServeLoad, ThirtyTwoCallersOnEightNodesGetEveryMessageExactlyOnce) {
    const ExampleTree tree;
    fs::remove(tree.drive().hostPath(kNode1Message));
    fs::remove(tree.drive().hostPath(kNode2Message));
    std::mutex issuedLock;
    std::map<int, int> issued;   // token -> node
    int nextToken = 0;
    auto issueWhereNone = [&] {
        const std::lock_guard<std::mutex> hold(issuedLock);
        for (int node = 1; node <= kNodes && nextToken < kMostMessages; ++node) {
            if (leaveMessage(tree.drive(), node, nextToken)) issued[nextToken++] = node;
        }
    };
    issueWhereNone();

    ServeProcess server(serveArgs(tree, GetParam(), {"--nodes", std::to_string(kNodes), "--idle", "30"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    std::atomic<int> callersDone{0};
    std::vector<std::string> received(kCallers);
    std::vector<double> sessionSeconds(kCallers, 0);
    std::vector<char> finished(kCallers, 0);   // not vector<bool>: each thread writes its own element
    std::vector<int> ports(kCallers, 0);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            const std::unique_ptr<TelnetCaller> caller = callWhenFree(server.port(), std::chrono::seconds(120));
            const auto connected = std::chrono::steady_clock::now();
            finished[i] = caller->answerPrompts(std::chrono::seconds(60));
            sessionSeconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - connected).count();
            received[i] = caller->received();
            ports[i] = caller->localPort();
            ++callersDone;
        });
    }
    std::thread feeder([&] {
        while (callersDone < kCallers) {
            issueWhereNone();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (std::thread& t : callers) t.join();
    feeder.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(server.waitForSessions(kCallers));
    EXPECT_EQ(server.stop(), 0);

    for (int i = 0; i < kCallers; ++i) EXPECT_TRUE(finished[i]) << "caller " << i << " got " << received[i];
    int delivered = 0, kept = 0;
    for (const auto& [token, node] : issued) {
        int seen = 0;
        for (const std::string& bytes : received) seen += contains(bytes, tokenText(token)) ? 1 : 0;
        const std::string file = messageFile(node);
        const bool waiting = tree.drive().exists(file) && contains(tree.drive().read(file), tokenText(token));
        EXPECT_EQ(seen + (waiting ? 1 : 0), 1) << tokenText(token) << " for node " << node << ": seen " << seen
                                                << " times, " << (waiting ? "" : "not ") << "waiting";
        if (seen + (waiting ? 1 : 0) != 1) {
            for (int i = 0; i < kCallers; ++i)
                if (contains(received[i], tokenText(token))) std::cout << "seen by: " << sessionOf(server, ports[i]) << "\n";
        }
        delivered += seen;
        kept += waiting ? 1 : 0;
    }
    // Each session's line says the message went exactly when its caller saw one.
    const std::vector<std::string> sessions = server.sessionLines();
    EXPECT_EQ(sessions.size(), static_cast<std::size_t>(kCallers));
    for (int i = 0; i < kCallers; ++i) {
        const std::string line = sessionOf(server, ports[i]);
        ASSERT_FALSE(line.empty()) << "no session line for caller " << i;
        const int node = std::stoi(line.substr(5));
        EXPECT_TRUE(node >= 1 && node <= kNodes) << line;
        EXPECT_TRUE(contains(line, ": the run ended")) << line;
        // A message may also arrive while its session starts ("arrived during
        // the run, ...").
        const bool delivered = contains(line, "delivered and deleted") || contains(line, "arrived during the run");
        EXPECT_EQ(delivered, contains(received[i], "TOKEN-")) << line;
    }
    EXPECT_GT(delivered, 0);

    double slowest = 0;
    for (double s : sessionSeconds) slowest = std::max(slowest, s);
    std::cout << "load (" << GetParam() << " build): " << kCallers << " sessions on " << kNodes << " nodes, "
              << issued.size() << " messages (" << delivered << " delivered, " << kept << " kept), wall time "
              << wall << " s, slowest session " << slowest << " s\n";
    RecordProperty("wall_seconds", std::to_string(wall));
    RecordProperty("slowest_session_seconds", std::to_string(slowest));
}

INSTANTIATE_TEST_SUITE_P(Builds, ServeLoad, ::testing::Values("native", "image"));

// A caller for every node of a full board, all dialling in one burst: each gets
// its own node's message. A listen backlog smaller than the burst loses
// callers without a trace: the kernel completes their connections and drops
// them when its accept queue is full, so they wait for a screen that never
// comes. The listener is the same for both builds; the native one keeps the
// burst's memory small.
TEST(ServeBurst, EveryCallerOfABurstAsLargeAsTheBoardGetsItsNodesMessage) {
    constexpr int kBoard = 255;
    const ExampleTree tree;
    fs::remove(tree.drive().hostPath(kNode1Message));
    fs::remove(tree.drive().hostPath(kNode2Message));
    for (int node = 1; node <= kBoard; ++node) tree.drive().write(messageFile(node), "Burst message " + tokenText(node) + "\r\n");
    ServeProcess server(serveArgs(tree, "native", {"--nodes", std::to_string(kBoard), "--idle", "60"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    std::vector<std::string> received(kBoard);
    std::vector<std::thread> callers;
    std::mutex startLock;
    std::condition_variable startNow;
    bool go = false;
    int arrived = 0;
    for (int i = 0; i < kBoard; ++i) {
        callers.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> hold(startLock);
                startNow.wait(hold, [&] { return go; });
            }
            TelnetCaller caller(server.port());
            caller.waitFor("TOKEN-", std::chrono::seconds(60));
            // Every caller holds its node until all have theirs: a node is
            // free again as soon as its caller hangs up, and a later caller of
            // the burst would get it instead of its own.
            {
                std::unique_lock<std::mutex> hold(startLock);
                ++arrived;
                startNow.notify_all();
                startNow.wait_for(hold, std::chrono::seconds(60), [&] { return arrived == kBoard; });
            }
            caller.answerPrompts(std::chrono::seconds(60));
            received[i] = caller.received();
        });
    }
    {
        const std::lock_guard<std::mutex> hold(startLock);
        go = true;
    }
    startNow.notify_all();
    for (std::thread& t : callers) t.join();
    std::set<int> served;
    for (const std::string& bytes : received) {
        const std::size_t at = bytes.find("TOKEN-");
        if (at != std::string::npos) served.insert(std::stoi(bytes.substr(at + 6, 3)));
    }
    for (int node = 1; node <= kBoard; ++node)
        EXPECT_EQ(served.count(node), 1u) << "no caller got node " << node << "'s message";
    EXPECT_TRUE(server.waitForSessions(kBoard));
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace tarn::test::serve
