// tarnhost who on a tree that serve is serving: the nodes in use, from serve's
// node claims (since when, the caller's address, the machine), free again once
// the caller has gone, and the node message files waiting for each node. A
// claim that a session left behind without its lock is free.
#include <unistd.h>

#include <regex>
#include <sstream>

#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

ToolOutcome who(const ExampleTree& tree, std::vector<std::string> more = {}) {
    ToolRequest request;
    request.program = tarnhostPath();
    request.args = {"who", "--bbs", tree.root()};
    request.args.insert(request.args.end(), more.begin(), more.end());
    return runTool(request);
}

std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST(ServeWho, WhoSaysWhichNodesAreInUseAndWhatWaitsForEach) {
    const ExampleTree tree;
    // Before any serve: every node free, the example's two messages waiting.
    const ToolOutcome before = who(tree);
    ASSERT_EQ(before.exitCode, 0) << before.err;
    EXPECT_EQ(before.out,
              "node 1: free; waiting: C:\\DOROZ\\node1.ra (DOROZ), 149 bytes\n"
              "node 2: free; waiting: C:\\TARNWICK\\node2.ra (TARNWICK), 99 bytes\n"
              "node 3: free; no node message waiting\n"
              "node 4: free; no node message waiting\n"
              "nodes in use: 0 of 4\n");

    ServeProcess server(serveArgs(tree, "native"));
    ASSERT_NE(server.port(), 0) << server.errors();
    {
        TelnetCaller caller(server.port());
        ASSERT_TRUE(caller.waitFor(kReadOn));   // node 1's session waits for the space bar
        const ToolOutcome during = who(tree);
        ASSERT_EQ(during.exitCode, 0) << during.err;
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> l;
            std::istringstream in(during.out);
            for (std::string s; std::getline(in, s);) l.push_back(s);
            return l;
        }();
        ASSERT_EQ(lines.size(), 5u) << during.out;
        const std::regex inUse("node 1: in use since 20[0-9-]+T[0-9:]+[+-][0-9]{4}, peer 127\\.0\\.0\\.1:" +
                               std::to_string(caller.localPort()) + ", machine " + hostName() +
                               " \\(pid [0-9]+\\); waiting: C:\\\\DOROZ\\\\node1\\.ra \\(DOROZ\\), 149 bytes");
        EXPECT_TRUE(std::regex_match(lines[0], inUse)) << lines[0];
        EXPECT_EQ(lines[1], "node 2: free; waiting: C:\\TARNWICK\\node2.ra (TARNWICK), 99 bytes");
        EXPECT_EQ(lines[4], "nodes in use: 1 of 4");
    }
    ASSERT_TRUE(server.waitForSessions(1));
    // The caller went before the message's end: node 1 free, its message still there.
    const ToolOutcome after = who(tree, {"--nodes", "2"});
    EXPECT_EQ(after.out,
              "node 1: free; waiting: C:\\DOROZ\\node1.ra (DOROZ), 149 bytes\n"
              "node 2: free; waiting: C:\\TARNWICK\\node2.ra (TARNWICK), 99 bytes\n"
              "nodes in use: 0 of 2\n");
    EXPECT_EQ(server.stop(), 0);

    // A claim left with its line but no lock (a session that was killed) is free.
    tree.drive().write(".tarnhost/nodes/node3.claim", "node=3 since=2027-01-01T00:00:00+0000 peer=10.0.0.9:1 machine=gone pid=1\n");
    EXPECT_TRUE(contains(who(tree).out, "node 3: free; no node message waiting\n"));
}

TEST(ServeWho, ABadTreeOrSettingsFileEndsWithExitCodeTwo) {
    const TempDrive empty;
    ToolRequest request;
    request.program = tarnhostPath();
    request.args = {"who", "--bbs", empty.root().string()};
    const ToolOutcome o = runTool(request);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(contains(o.err, "tarnhost who: no settings file")) << o.err;
    EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace tarn::test::serve
