// Node messages across two machines that share the tree over a network file
// system: sent on one machine, delivered on the other, in a race of many
// messages against callers, and with one machine's FUSE client killed while its
// session reads.
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "tests/netfs/netfs_fixture.h"
#include "tests/serve/ServeProcess.h"
#include "tests/serve/TelnetCaller.h"

namespace tarn::test::netfs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kBoardFull = "busy; please call again later";

class DeliveryTest : public SharedTreeTest {};

TEST_P(DeliveryTest, AMessageSentOnOneMachineIsDeliveredOnTheOther) {
    for (const std::string build : {"image", "native"}) {
        SCOPED_TRACE(build);
        const ToolOutcome sent = tarnhostOn(*lab_, 'a', {"send", "--bbs", treeOn('a').string(), "--node", "3",
                                                         "Sent on machine a, read on b"});
        ASSERT_EQ(sent.exitCode, 0) << describe(sent);
        EXPECT_TRUE(contains(sent.out, "a new file")) << sent.out;
        const ToolOutcome run = tarnhostOn(*lab_, 'b', {"run", "--bbs", treeOn('b').string(), "--node", "3",
                                                        "--build", build, "--show", "screen", "--keys", "\\r\\r\\r"});
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        EXPECT_TRUE(contains(run.out, "Sent on machine a, read on b")) << run.out;
        EXPECT_TRUE(contains(run.out, "C:\\DOROZ\\node3.ra (DOROZ): delivered and deleted")) << run.out;
        // Gone for the machine that sent it, too.
        EXPECT_FALSE(fs::exists(treeOn('a') / "DOROZ" / "node3.ra"));
    }
}

// What one race of messages against callers came to.
struct RaceTally {
    int sent = 0;
    std::vector<std::string> sendFailures;
    std::map<int, int> shownTimes;     // message number: sessions that showed it
    int shownTwiceInOneSession = 0;
    std::set<int> leftInFile;
    int sessions = 0;
    int silentSessions = 0;   // closed before the host's first byte
    int turnedAway = 0;
    std::vector<std::string> serverLines;
    int lost() const {
        int lost = 0;
        for (int i = 0; i < sent; ++i)
            if (shownTimes.count(i) == 0 && leftInFile.count(i) == 0) ++lost;
        return lost;
    }
};

std::string raceText(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "race %04d end", i);
    return text;
}

std::vector<int> raceNumbers(const std::string& bytes) {
    static const std::regex pattern("race ([0-9]{4}) end");
    std::vector<int> found;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(std::stoi((*it)[1]));
    return found;
}

// count messages sent one by one on machine a to node 1 while callers on
// machine b call serve's one node again and again, until every message was
// sent and the node's file is gone (or the callers have had their turns).
RaceTally race(const SharedTreeLab& lab, const fs::path& treeA, const fs::path& treeB, const std::string& build,
               int count) {
    RaceTally tally;
    std::unique_ptr<ServeProcess> server;
    {
        const OnMachine on(lab, 'b');
        server = std::make_unique<ServeProcess>(
            std::vector<std::string>{"--bbs", treeB.string(), "--nodes", "1", "--build", build, "--idle", "60"});
    }
    if (server->port() == 0) {
        tally.sendFailures.push_back("serve did not start: " + server->errors());
        return tally;
    }
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        for (int i = 0; i < count; ++i) {
            const ToolOutcome sent = tarnhostOn(lab, 'a', {"send", "--bbs", treeA.string(), "--node", "1", raceText(i)});
            if (sent.exitCode != 0) tally.sendFailures.push_back(raceText(i) + ": " + describe(sent));
            ++tally.sent;
        }
        sending = false;
    });
    const fs::path file = treeB / "DOROZ" / "node1.ra";
    // After the last send, calls until the file is gone, a few at most.
    int callsAfter = 0;
    while (sending || (fs::exists(file) && callsAfter++ < 20)) {
        std::unique_ptr<TelnetCaller> caller;
        {
            const OnMachine on(lab, 'b');
            caller = std::make_unique<TelnetCaller>(server->port());
        }
        if (!caller->connected()) break;
        caller->answerPrompts(120s);
        const std::string& bytes = caller->received();
        if (contains(bytes, kBoardFull)) {
            ++tally.turnedAway;
            std::this_thread::sleep_for(20ms);
            continue;
        }
        ++tally.sessions;
        if (bytes.empty()) ++tally.silentSessions;
        std::set<int> inThisSession;
        for (int n : raceNumbers(bytes)) {
            if (!inThisSession.insert(n).second) ++tally.shownTwiceInOneSession;
        }
        for (int n : inThisSession) ++tally.shownTimes[n];
    }
    sender.join();
    if (fs::exists(file)) {
        for (int n : raceNumbers(examplebbs::readAll(file))) tally.leftInFile.insert(n);
    }
    server->stop();
    tally.serverLines = server->lines();
    return tally;
}

class RaceTest : public SharedTreeTest {};

TEST_P(RaceTest, MessagesSentOnOneMachineWhileTheOtherDeliversAreNeitherLostNorShownTwiceToOneCaller) {
    constexpr int kMessages = 500;
    for (const std::string build : {"image", "native"}) {
        SCOPED_TRACE(build);
        const auto start = Clock::now();
        const RaceTally tally = race(*lab_, treeOn('a'), treeOn('b'), build, kMessages);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        int shownAgain = 0;
        for (const auto& [n, times] : tally.shownTimes) shownAgain += times > 1;
        std::cout << "[figures] " << nameOf(GetParam()) << " race, " << build << " build: " << tally.sent
                  << " sent, " << tally.sendFailures.size() << " sends failed, " << tally.lost() << " lost, "
                  << tally.shownTwiceInOneSession << " shown twice to one caller, " << shownAgain
                  << " shown again to a later caller, " << tally.leftInFile.size() << " left in the file, "
                  << tally.sessions << " sessions (" << tally.silentSessions << " closed at once), " << tally.turnedAway << " callers turned away, " << seconds
                  << " s\n";
        EXPECT_EQ(tally.sent, kMessages);
        EXPECT_TRUE(tally.sendFailures.empty()) << tally.sendFailures.front();
        // The host takes the writers' lock for the deletion and removes only
        // what was shown, on the other machine's file server too.
        EXPECT_EQ(tally.lost(), 0);
        EXPECT_EQ(tally.shownTwiceInOneSession, 0);
        EXPECT_GT(tally.sessions, 1);
        if (HasFailure())
            for (std::size_t i = 0; i < tally.serverLines.size() && i < 8; ++i) std::cout << tally.serverLines[i] << "\n";
        fs::remove(treeOn('a') / "DOROZ" / "node1.ra");
    }
}

// GlusterFS as it comes answers ESTALE for a file another machine deleted
// while send held it (open-behind, stat-prefetch): that file was delivered
// meanwhile, and the message goes into a new one, never a failed send.
class StaleRaceTest : public SharedTreeTest {};

TEST_P(StaleRaceTest, SendsWhoseFileTheOtherMachineDeliversMeanwhileNeverFail) {
    constexpr int kMessages = 100;
    const RaceTally tally = race(*lab_, treeOn('a'), treeOn('b'), "native", kMessages);
    std::cout << "[figures] " << nameOf(GetParam()) << " race: " << tally.sent << " sent, "
              << tally.sendFailures.size() << " sends failed, " << tally.lost() << " lost, " << tally.sessions
              << " sessions\n";
    EXPECT_EQ(tally.sent, kMessages);
    EXPECT_TRUE(tally.sendFailures.empty()) << tally.sendFailures.size() << " failed, the first: " << tally.sendFailures.front();
    EXPECT_GT(tally.sessions, 1);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, StaleRaceTest, ::testing::Values(SharedFileSystem::GlusterFsDefaults),
                         fileSystemName);
TARN_SHARED_FILE_SYSTEMS(DeliveryTest);
TARN_SHARED_FILE_SYSTEMS(RaceTest);

}  // namespace
}  // namespace tarn::test::netfs
