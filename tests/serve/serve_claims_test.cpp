// Node claims on the tree (.tarnhost/nodes/node<N>.claim): a caller who calls
// right after the last one hung up finds the node free, because the session
// lets its claim go before it closes the line; a tree whose claims directory
// or claim file leads elsewhere is refused before any caller is taken.
#include <unistd.h>

#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

class ServeClaims : public ::testing::TestWithParam<std::string> {};

TEST_P(ServeClaims, ACallerWhoCallsAsTheLastHangsUpIsServed) {
    const ExampleTree tree;
    // No message on node 1: each session shows nothing and hangs up at once.
    fs::remove(tree.drive().hostPath(kNode1Message));
    ServeProcess server(serveArgs(tree, GetParam(), {"--nodes", "1"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    constexpr int kCalls = 100;
    int turnedAway = 0;
    for (int i = 0; i < kCalls; ++i) {
        TelnetCaller caller(server.port());
        ASSERT_TRUE(caller.waitForClose()) << i;
        if (contains(caller.received(), kBoardFull)) ++turnedAway;
    }
    EXPECT_EQ(turnedAway, 0) << "of " << kCalls << " calls, each made as the last one's line closed";
    ASSERT_TRUE(server.waitForSessions(kCalls - turnedAway));
    // Each claim let go and emptied.
    EXPECT_EQ(examplebbs::readAll(tree.drive().root() / ".tarnhost" / "nodes" / "node1.claim"), "");
}

TEST(ServeClaimPlaces, AClaimsDirectoryOrClaimFileThatLeadsElsewhereIsRefusedAtTheStart) {
    const TempDrive outside;
    struct Case {
        const char* what;
        std::function<void(const ExampleTree&)> make;
    };
    const Case cases[] = {
        {"claims directory a link out of the tree",
         [&](const ExampleTree& tree) { fs::create_directory_symlink(outside.root(), tree.drive().root() / ".tarnhost"); }},
        {"nodes directory a link out of the tree",
         [&](const ExampleTree& tree) {
             fs::create_directory(tree.drive().root() / ".tarnhost");
             fs::create_directory_symlink(outside.root(), tree.drive().root() / ".tarnhost" / "nodes");
         }},
        {"claim file a symbolic link",
         [&](const ExampleTree& tree) {
             fs::create_directories(tree.drive().root() / ".tarnhost" / "nodes");
             fs::create_symlink(outside.root() / "victim", tree.drive().root() / ".tarnhost" / "nodes" / "node1.claim");
         }},
        {"claim file a hard link of a node message",
         [&](const ExampleTree& tree) {
             fs::create_directories(tree.drive().root() / ".tarnhost" / "nodes");
             fs::create_hard_link(tree.drive().hostPath(kNode1Message),
                                  tree.drive().root() / ".tarnhost" / "nodes" / "node1.claim");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExampleTree tree;
        const std::string message = tree.drive().read(kNode1Message);
        c.make(tree);
        ServeProcess server(serveArgs(tree, "native"));
        EXPECT_EQ(server.port(), 0);
        EXPECT_EQ(server.stop(), 2);
        EXPECT_TRUE(contains(server.errors(), "claim")) << server.errors();
        EXPECT_TRUE(fs::is_empty(outside.root()));
        EXPECT_EQ(tree.drive().read(kNode1Message), message);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ServeClaims, ::testing::Values("image", "native"));

}  // namespace
}  // namespace tarn::test::serve
