// A machine whose file system client dies (killed, as a crash or a cut link
// ends it) while its session shows a message: the message is kept for the
// next caller, never lost, and the node the dead client's session held is
// free for the other machine once the file server lets that client's locks go.
#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "tests/netfs/netfs_fixture.h"
#include "tests/serve/ServeProcess.h"
#include "tests/serve/TelnetCaller.h"

namespace tarn::test::netfs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kReadOn = "read on";   // the example message's prompt 234, which waits

class ClientLossTest : public SharedTreeTest {};

TEST_P(ClientLossTest, AMachineWhoseClientDiesWhileItsSessionReadsLosesNoMessage) {
    const std::string message = examplebbs::readAll(examplebbs::sourceExample() / "DOROZ" / "node1.ra");
    {
        std::ofstream out(treeOn('a') / "DOROZ" / "node1.ra", std::ios::binary);
        out << message;
    }
    std::unique_ptr<ServeProcess> serverA, serverB;
    std::unique_ptr<TelnetCaller> reader;
    {
        const OnMachine on(*lab_, 'b');
        serverB = std::make_unique<ServeProcess>(std::vector<std::string>{
            "--bbs", treeOn('b').string(), "--nodes", "1", "--build", "native", "--idle", "30"});
        ASSERT_NE(serverB->port(), 0) << serverB->errors();
        reader = std::make_unique<TelnetCaller>(serverB->port());
    }
    {
        const OnMachine on(*lab_, 'a');
        serverA = std::make_unique<ServeProcess>(std::vector<std::string>{
            "--bbs", treeOn('a').string(), "--nodes", "1", "--build", "native"});
        ASSERT_NE(serverA->port(), 0) << serverA->errors();
    }
    ASSERT_TRUE(reader->waitFor(kReadOn)) << reader->received();

    // Machine b's client killed while its session waits in the middle of the message.
    const int client = lab_->fuseClient('b');
    ASSERT_GT(client, 0);
    ASSERT_EQ(::kill(client, SIGKILL), 0);
    const auto killedAt = Clock::now();
    struct stat st {};
    while (::stat(treeOn('b').c_str(), &st) == 0 && Clock::now() - killedAt < 30s) std::this_thread::sleep_for(10ms);
    EXPECT_NE(::stat(treeOn('b').c_str(), &st), 0) << "machine b's mount still answers";

    // The node is free for machine a once the file server has let the dead
    // client's lock go (a caller on a tries meanwhile), and its caller gets
    // the message.
    std::unique_ptr<TelnetCaller> next;
    auto servedAt = killedAt;
    std::thread nextCaller([&] {
        while (Clock::now() - killedAt < 180s) {
            const OnMachine on(*lab_, 'a');
            next = std::make_unique<TelnetCaller>(serverA->port());
            servedAt = Clock::now();
            if (next->waitFor(kReadOn, 2s)) return;
            std::this_thread::sleep_for(100ms);
        }
    });

    // Its caller reads on; the session cannot delete the file (nor find the
    // press-Enter prompt's text: it hangs up at the idle limit).
    reader->answerPrompts(60s);
    const bool ended = serverB->waitForSessions(1);
    nextCaller.join();
    ASSERT_TRUE(ended);
    const std::string readerLog = serverB->sessionLines()[0];
    const bool shownWhole = contains(reader->received(), "Thanks!");
    std::cout << "[figures] " << nameOf(GetParam()) << ": client of machine b killed while its session read: "
              << (shownWhole ? "the message was shown whole" : "the message was not shown whole") << "; "
              << readerLog << "\n";
    // Never said delivered: machine b could not look.
    EXPECT_TRUE(contains(readerLog, "C:\\DOROZ\\node1.ra (DOROZ): not known (")) << readerLog;
    const auto freedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(servedAt - killedAt);
    std::cout << "[figures] " << nameOf(GetParam()) << ": node 1 served on machine a " << freedAfter.count()
              << " ms after machine b's client died\n";
    ASSERT_TRUE(next && contains(next->received(), kReadOn)) << (next ? next->received() : "no caller");
    // Kept whole for the next caller (who waits at its prompt now), who reads it to the end.
    ASSERT_TRUE(fs::exists(treeOn('a') / "DOROZ" / "node1.ra"));
    EXPECT_EQ(examplebbs::readAll(treeOn('a') / "DOROZ" / "node1.ra"), message);
    EXPECT_TRUE(next->answerPrompts());
    ASSERT_TRUE(serverA->waitForSessions(1));
    EXPECT_TRUE(contains(serverA->sessionLines()[0], "delivered and deleted")) << serverA->sessionLines()[0];
    EXPECT_FALSE(fs::exists(treeOn('a') / "DOROZ" / "node1.ra"));
}

TARN_SHARED_FILE_SYSTEMS(ClientLossTest);

}  // namespace
}  // namespace tarn::test::netfs
