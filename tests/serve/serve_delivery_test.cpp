// One caller at a time over telnet: the bytes the caller gets are the bytes
// tarnhost run sends for the same keys, the node message goes as with run,
// the protocol is what the host asks for, and a hang-up at any point is one.
#include <cstddef>

#include <libtelnet.h>

#include "host/core/caller/CrLfTranslator.h"
#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

class ServeDelivery : public ::testing::TestWithParam<std::string> {};

TEST_P(ServeDelivery, TheCallerGetsWhatRunSendsAndTheMessageGoes) {
    const ExampleTree tree;
    ServeProcess server(serveArgs(tree, GetParam()));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller caller(server.port());
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(caller.waitFor(kReadOn)) << caller.received();
    caller.type(" ");
    ASSERT_TRUE(caller.waitFor(kPressEnter)) << caller.received();
    caller.type("\r");
    ASSERT_TRUE(caller.waitForClose());

    const RunResult reference = referenceRun(GetParam(), " \r");
    ASSERT_TRUE(reference.ok) << reference.failure;
    EXPECT_EQ(caller.received(), std::string(kLineStart) + CrLfTranslator::of(reference.transcript));
    EXPECT_FALSE(tree.drive().exists(kNode1Message));

    ASSERT_TRUE(server.waitForSessions(1));
    const std::string log = sessionOf(server, caller.localPort());
    EXPECT_TRUE(contains(log, "node 1 peer 127.0.0.1:")) << log;
    EXPECT_TRUE(contains(log, "window 80x25: the run ended")) << log;
    EXPECT_TRUE(contains(log, "C:\\DOROZ\\node1.ra (DOROZ): delivered and deleted (149 bytes)")) << log;
    EXPECT_EQ(server.stop(), 0) << server.errors();

    // Binary both ways, the server's echo (so the client echoes nothing), no
    // go-ahead either way, and the window size (the terminal type is asked for
    // too, but this client does not take the option, which libtelnet answers).
    const std::set<std::pair<std::string, int>> asked{
        {"WILL", TELNET_TELOPT_ECHO},   {"WILL", TELNET_TELOPT_SGA}, {"DO", TELNET_TELOPT_SGA},
        {"WILL", TELNET_TELOPT_BINARY}, {"DO", TELNET_TELOPT_BINARY}, {"DO", TELNET_TELOPT_NAWS}};
    EXPECT_EQ(caller.serverRequests(), asked);
}

// Every form of Enter a client sends is one key, 0xFF (doubled on the line)
// is one key, and option negotiations and other IAC commands are none: the
// keys left unread after the press-Enter prompt count them.
TEST_P(ServeDelivery, EnterIsOneKeyInEveryFormAndProtocolBytesAreNone) {
    const ExampleTree tree;
    ServeProcess server(serveArgs(tree, GetParam()));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller caller(server.port());
    ASSERT_TRUE(caller.waitFor(kReadOn)) << caller.received();
    caller.type(" ");
    ASSERT_TRUE(caller.waitFor(kPressEnter));
    // CR LF ends the prompt; then CR NUL, a lone CR and 0xFF stay typed ahead,
    // among a NOP, a window size, an option offer and an are-you-there.
    using namespace std::string_literals;
    const std::string afterwards = "\r\n"s + "\r\0"s + "\xff\xf1"s + "\xff\xfa\x1f\x00\x84\x00\x32\xff\xf0"s + "\r"s +
                                   "\xff\xfb\x18"s + "\xff\xff"s + "\xff\xf6"s;
    caller.writeRaw(afterwards);
    ASSERT_TRUE(caller.waitForClose());
    ASSERT_TRUE(server.waitForSessions(1));
    const std::string log = sessionOf(server, caller.localPort());
    EXPECT_TRUE(contains(log, ": the run ended; 3 keys typed and not read;")) << log;
    EXPECT_FALSE(tree.drive().exists(kNode1Message));
}

// A caller who goes away is a hang-up, as when run's keys run out: the message
// is kept unless the caller was shown it to its end (the plug-in deletes it
// before its closing prompts).
TEST_P(ServeDelivery, AHangUpKeepsTheMessageUnlessItWasShownToItsEnd) {
    // The prompts the caller gets to before it goes: none, the space bar's, the
    // press-Enter prompt (answering the space bar's on the way).
    // A reset (a client that goes with our output unread) is a hang-up too,
    // whichever of the server's reads and writes meets it first.
    struct Case {
        const char* name;
        int promptsReached;
        bool kept;
        bool resets = false;
    };
    for (const Case& c : {Case{"at once", 0, true}, Case{"at the space bar's prompt", 1, true},
                          Case{"at the press-Enter prompt", 2, false}, Case{"reset at once", 0, true, true},
                          Case{"reset at the space bar's prompt", 1, true, true}}) {
        SCOPED_TRACE(c.name);
        const ExampleTree tree;
        const std::string before = tree.drive().read(kNode1Message);
        ServeProcess server(serveArgs(tree, GetParam()));
        ASSERT_NE(server.port(), 0) << server.errors();
        TelnetCaller caller(server.port());
        if (c.promptsReached >= 1) ASSERT_TRUE(caller.waitFor(kReadOn));
        if (c.promptsReached >= 2) {
            caller.type(" ");
            ASSERT_TRUE(caller.waitFor(kPressEnter));
        }
        const int port = caller.localPort();
        if (c.resets) caller.reset();
        else caller.hangUp();
        ASSERT_TRUE(server.waitForSessions(1));
        const std::string log = sessionOf(server, port);
        EXPECT_TRUE(contains(log, ": the caller hung up: the caller closed the connection")) << log;
        EXPECT_EQ(tree.drive().exists(kNode1Message), c.kept);
        if (c.kept) {
            EXPECT_EQ(tree.drive().read(kNode1Message), before);
            EXPECT_TRUE(contains(log, "(DOROZ): still there (149 bytes before the run)")) << log;
        } else {
            EXPECT_TRUE(contains(log, "(DOROZ): delivered and deleted")) << log;
        }
        EXPECT_EQ(server.stop(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ServeDelivery, ::testing::Values("native", "image"));

}  // namespace
}  // namespace tarn::test::serve

namespace tarn::test::serve {
namespace {

// A caller who types on and on at a prompt costs the host a bounded record:
// the first keys a wait passes over are logged, the rest counted.
TEST(ServeKeysPassedOver, AWaitRecordsTheFirstKeysItPassesOverAndCountsTheRest) {
    for (const char* build : {"native", "image"}) {
        SCOPED_TRACE(build);
        ExampleTree tree;
        BbsSetup setup = tree.setup();
        setup.host.driveC = tree.drive().root();
        setup.host.keys.clear();
        for (int i = 0; i < 300; ++i) setup.host.keys.push_back({'x', 0});
        setup.host.keys.push_back({' ', 0});
        setup.host.keys.push_back({'\r', 0});
        const RunResult result = Session::runOnce(setup, buildOf(build));
        ASSERT_TRUE(result.ok) << result.failure;
        bool counted = false;
        for (const std::string& line : result.callLog) counted = counted || contains(line, "'x' (and 44 more)");
        EXPECT_TRUE(counted);
    }
}

}  // namespace
}  // namespace tarn::test::serve
