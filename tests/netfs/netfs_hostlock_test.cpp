// The host's lock across machines: when the plug-in deletes a node message
// file, the host (both builds) takes the writers' lock that tarnhost send
// takes and removes only what was shown, so a message sent on one machine
// while a caller on the other reads the file is kept for the next caller, and
// what the first caller read is not shown again.
#include "tests/netfs/netfs_fixture.h"
#include "tests/serve/ServeProcess.h"
#include "tests/serve/TelnetCaller.h"

namespace tarn::test::netfs {
namespace {

constexpr std::string_view kReadOn = "read on";   // the example message's prompt 234, which waits

class HostLockTest : public SharedTreeTest {};

TEST_P(HostLockTest, AMessageSentOnOneMachineWhileTheOtherShowsTheFileIsShownOnceToTheNextCaller) {
    const std::string first = examplebbs::readAll(examplebbs::sourceExample() / "DOROZ" / "node1.ra");
    for (const std::string build : {"image", "native"}) {
        SCOPED_TRACE(build);
        {
            std::ofstream out(treeOn('a') / "DOROZ" / "node1.ra", std::ios::binary);
            out << first;
        }
        std::unique_ptr<ServeProcess> server;
        std::unique_ptr<TelnetCaller> reader;
        {
            const OnMachine on(*lab_, 'b');
            server = std::make_unique<ServeProcess>(
                std::vector<std::string>{"--bbs", treeOn('b').string(), "--nodes", "1", "--build", build});
            ASSERT_NE(server->port(), 0) << server->errors();
            reader = std::make_unique<TelnetCaller>(server->port());
        }
        ASSERT_TRUE(reader->waitFor(kReadOn)) << reader->received();
        // Sent on machine a while machine b's caller is in the middle of the file.
        const ToolOutcome sent = tarnhostOn(*lab_, 'a', {"send", "--bbs", treeOn('a').string(), "--node", "1",
                                                         "Sent on a while b read"});
        ASSERT_EQ(sent.exitCode, 0) << describe(sent);
        EXPECT_TRUE(reader->answerPrompts());
        EXPECT_FALSE(contains(reader->received(), "Sent on a while b read")) << reader->received();
        ASSERT_TRUE(server->waitForSessions(1));
        // What was shown is gone; what came after it waits, alone.
        EXPECT_EQ(examplebbs::readAll(treeOn('a') / "DOROZ" / "node1.ra"), "Sent on a while b read\r\n")
            << server->sessionLines()[0];

        std::unique_ptr<TelnetCaller> next;
        {
            const OnMachine on(*lab_, 'b');
            next = std::make_unique<TelnetCaller>(server->port());
        }
        EXPECT_TRUE(next->answerPrompts());
        EXPECT_TRUE(contains(next->received(), "Sent on a while b read")) << next->received();
        EXPECT_FALSE(contains(next->received(), "Please finish your uploads")) << next->received();
        ASSERT_TRUE(server->waitForSessions(2));
        EXPECT_FALSE(fs::exists(treeOn('a') / "DOROZ" / "node1.ra"));
    }
}

TARN_SHARED_FILE_SYSTEMS(HostLockTest);

}  // namespace
}  // namespace tarn::test::netfs
