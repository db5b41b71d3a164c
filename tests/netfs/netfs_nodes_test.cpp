// One board's nodes served from two machines that share the tree: tarnhost
// serve on each, claiming nodes on the tree itself, never gives one node to
// two callers, tells the caller beyond the board's nodes that it is full, and
// a session killed on one machine frees its node for the other within seconds.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "tests/netfs/netfs_fixture.h"
#include "tests/serve/ServeProcess.h"
#include "tests/serve/TelnetCaller.h"

namespace tarn::test::netfs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kBoardFull = "busy; please call again later";
constexpr std::string_view kReadOn = "read on";   // the example message's prompt 234, which waits

class NodesTest : public SharedTreeTest {
protected:
    // The example's message, which holds its caller at prompt 234, for nodes 1 to count.
    void leaveHoldingMessages(int count) {
        const std::string message = examplebbs::readAll(examplebbs::sourceExample() / "DOROZ" / "node1.ra");
        for (int node = 1; node <= count; ++node) {
            std::ofstream out(treeOn('a') / "DOROZ" / ("node" + std::to_string(node) + ".ra"), std::ios::binary);
            out << message;
        }
    }
    std::unique_ptr<ServeProcess> serveOn(char machine, int nodes) {
        const OnMachine on(*lab_, machine);
        return std::make_unique<ServeProcess>(std::vector<std::string>{
            "--bbs", treeOn(machine).string(), "--nodes", std::to_string(nodes), "--build", "native"});
    }
    std::unique_ptr<TelnetCaller> call(char machine, const ServeProcess& server) {
        const OnMachine on(*lab_, machine);
        return std::make_unique<TelnetCaller>(server.port());
    }
    // The claim file's line of a node, and whether a lock holds it now, as
    // the other machine sees it.
    std::pair<std::string, bool> claimOf(char machine, int node) const {
        const fs::path path = treeOn(machine) / ".tarnhost" / "nodes" / ("node" + std::to_string(node) + ".claim");
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {"", false};
        // A read lock is kept out by a claim's write lock (MooseFS answers
        // F_OFD_GETLK with "unlocked" whatever is held).
        struct flock probe {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        const bool held = ::fcntl(fd, F_OFD_SETLK, &probe) != 0;
        ::close(fd);
        return {examplebbs::readAll(path), held};
    }
};

std::string peerField(const TelnetCaller& caller) { return "peer=127.0.0.1:" + std::to_string(caller.localPort()) + " "; }

TEST_P(NodesTest, TwoServersOnTwoMachinesNeverGiveOneNodeToTwoCallers) {
    leaveHoldingMessages(2);
    const auto serverA = serveOn('a', 2);
    const auto serverB = serveOn('b', 2);
    ASSERT_NE(serverA->port(), 0) << serverA->errors();
    ASSERT_NE(serverB->port(), 0) << serverB->errors();

    // One caller on each machine, each held at the prompt on a node of its own.
    const auto first = call('a', *serverA);
    ASSERT_TRUE(first->waitFor(kReadOn)) << first->received();
    const auto second = call('b', *serverB);
    ASSERT_TRUE(second->waitFor(kReadOn)) << second->received();
    const auto [claim1, held1] = claimOf('b', 1);
    const auto [claim2, held2] = claimOf('a', 2);
    EXPECT_TRUE(held1);
    EXPECT_TRUE(held2);
    EXPECT_TRUE(contains(claim1, "node=1 ") && contains(claim1, peerField(*first))) << claim1;
    EXPECT_TRUE(contains(claim2, "node=2 ") && contains(claim2, peerField(*second))) << claim2;

    // The board is full for a caller on either machine.
    for (char machine : {'a', 'b'}) {
        const auto beyond = call(machine, machine == 'a' ? *serverA : *serverB);
        EXPECT_TRUE(beyond->waitForClose()) << machine;
        EXPECT_TRUE(contains(beyond->received(), kBoardFull)) << machine << ": " << beyond->received();
    }
    EXPECT_TRUE(first->answerPrompts());
    EXPECT_TRUE(second->answerPrompts());
    ASSERT_TRUE(serverA->waitForSessions(1));
    ASSERT_TRUE(serverB->waitForSessions(1));
    EXPECT_TRUE(contains(serverA->sessionLines()[0], "node 1 peer")) << serverA->sessionLines()[0];
    EXPECT_TRUE(contains(serverB->sessionLines()[0], "node 2 peer")) << serverB->sessionLines()[0];
    // Each message shown once, to one caller, and delivered.
    EXPECT_FALSE(fs::exists(treeOn('a') / "DOROZ" / "node1.ra"));
    EXPECT_FALSE(fs::exists(treeOn('a') / "DOROZ" / "node2.ra"));
    // Both claims free again, and emptied.
    EXPECT_EQ(claimOf('a', 1), std::make_pair(std::string(), false));
    EXPECT_EQ(claimOf('b', 2), std::make_pair(std::string(), false));
}

TEST_P(NodesTest, ASessionKilledOnOneMachineFreesItsNodeForTheOtherWithinSeconds) {
    leaveHoldingMessages(1);
    const auto serverA = serveOn('a', 1);
    const auto serverB = serveOn('b', 1);
    ASSERT_NE(serverA->port(), 0) << serverA->errors();
    ASSERT_NE(serverB->port(), 0) << serverB->errors();
    const auto held = call('a', *serverA);
    ASSERT_TRUE(held->waitFor(kReadOn)) << held->received();
    {
        const auto turnedAway = call('b', *serverB);
        EXPECT_TRUE(turnedAway->waitForClose());
        EXPECT_TRUE(contains(turnedAway->received(), kBoardFull)) << turnedAway->received();
    }
    // The session's process, from its claim: killed as a crash would end it.
    const std::string claim = claimOf('b', 1).first;
    std::smatch pid;
    ASSERT_TRUE(std::regex_search(claim, pid, std::regex("pid=([0-9]+)"))) << claim;
    const auto killedAt = Clock::now();
    ASSERT_EQ(::kill(std::stoi(pid[1]), SIGKILL), 0);

    // Machine b's next caller gets node 1, within seconds.
    std::unique_ptr<TelnetCaller> caller;
    while (Clock::now() - killedAt < 60s) {
        caller = call('b', *serverB);
        if (caller->waitFor(kReadOn, 2s)) break;
        EXPECT_TRUE(contains(caller->received(), kBoardFull)) << caller->received();
        std::this_thread::sleep_for(50ms);
    }
    const auto freedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killedAt);
    std::cout << "[figures] " << nameOf(GetParam()) << ": a node killed on machine a served on b after "
              << freedAfter.count() << " ms\n";
    ASSERT_TRUE(contains(caller->received(), kReadOn)) << caller->received();
    EXPECT_TRUE(contains(claimOf('a', 1).first, peerField(*caller))) << claimOf('a', 1).first << " / " << claimOf('b', 1).first << " / " << peerField(*caller);
    // The killed session never deleted the message: the new caller reads it whole.
    EXPECT_TRUE(caller->answerPrompts());
    ASSERT_TRUE(serverB->waitForSessions(1));
    EXPECT_TRUE(contains(serverB->sessionLines()[0], "delivered and deleted")) << serverB->sessionLines()[0];
}

TARN_SHARED_FILE_SYSTEMS(NodesTest);

}  // namespace
}  // namespace tarn::test::netfs
