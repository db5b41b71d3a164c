// Hostile callers on node 1 while a polite caller is served on node 2: garbage,
// floods of keys, half sequences, unterminated subnegotiations, a client that
// closes in the middle of the output, one that speaks no telnet at all, and a
// flood of connections. Each hostile session ends within its bounds, says what
// happened, and leaves the node message as its log line says; the polite
// caller's session runs to its end; the server goes on serving.
#include <iostream>
#include <random>
#include <thread>

#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

using namespace std::string_literals;

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct Hostile {
    const char* name;
    const char* testName;   // the case's name in the test's name
    // What the hostile caller does once connected (after the first prompt when
    // waitsForPrompt).
    bool waitsForPrompt;
    std::function<void(TelnetCaller&)> act;
    bool speaksTelnet = true;
    // What its session line must say; empty when the outcome may vary (random bytes).
    std::string says;
};

const std::vector<Hostile>& hostileCallers() {
    static const std::vector<Hostile> cases = {
        {"random bytes, then nothing", "RandomBytes", false, [](TelnetCaller& c) { c.writeRaw(randomBytes(256 << 10, 7)); }},
        {"a flood of keys the prompt does not take", "FloodOfKeys", true,
         [](TelnetCaller& c) { c.type(std::string(4 << 20, 'x')); }, true, "the caller typed nothing for 2 seconds"},
        {"a flood of 0xFF keys (doubled)", "FloodOfFfKeys", true, [](TelnetCaller& c) { c.type(std::string(1 << 20, '\xff')); },
         true, "the caller typed nothing for 2 seconds"},
        {"half an IAC sequence, then gone", "HalfAnIacSequence", true,
         [](TelnetCaller& c) {
             c.writeRaw("\xff");
             c.hangUp();
         },
         true, "the caller closed the connection"},
        {"half a subnegotiation, then gone", "HalfASubnegotiation", true,
         [](TelnetCaller& c) {
             c.writeRaw("\xff\xfa\x1f\x00"s);
             c.hangUp();
         },
         true, "the caller closed the connection"},
        {"a subnegotiation that never ends", "EndlessSubnegotiation", true,
         [](TelnetCaller& c) { c.writeRaw("\xff\xfa\x18"s + std::string(1 << 20, 'A')); }, true,
         "the caller typed nothing for 2 seconds"},
        {"a subnegotiation that never ends, full of the prompts' keys", "EndlessSubnegotiationOfKeys", true,
         [](TelnetCaller& c) {
             std::string keys;
             while (keys.size() < (128u << 10)) keys += " \r";
             c.writeRaw("\xff\xfa\x18"s + keys);
         },
         true, "the caller typed nothing for 2 seconds"},
        {"a subnegotiation broken by a stray IAC, full of the prompts' keys", "BrokenSubnegotiationOfKeys", true,
         [](TelnetCaller& c) { c.writeRaw("\xff\xfa\x1f\xff\x41 \r \r \r"s); }, true,
         "the caller typed nothing for 2 seconds"},
        {"option requests without end, reading none of the answers", "RequestsReadByNobody", true,
         [](TelnetCaller& c) {
             std::string requests;
             for (int option = 100; option < 200; ++option) requests += "\xff\xfd"s + static_cast<char>(option);
             for (int round = 0; round < (32 << 20) / static_cast<int>(requests.size()); ++round)
                 if (!c.writeRaw(requests)) return;
         },
         true, "the host hung up on a caller that sends and reads nothing (more than 64 KiB held for it"},
        {"option offers for every option, twice", "OffersForEveryOption", true,
         [](TelnetCaller& c) {
             std::string offers;
             for (int round = 0; round < 2; ++round)
                 for (int option = 0; option < 256; ++option)
                     for (char verb : {'\xfb', '\xfd', '\xfc', '\xfe'}) offers += "\xff"s + verb + static_cast<char>(option);
             c.writeRaw(offers);
         },
         true, "the caller typed nothing for 2 seconds"},
        {"no telnet at all: the keys as raw bytes", "NoTelnet", true,
         [](TelnetCaller& c) {
             c.writeRaw(" ");
             c.waitFor(kPressEnter);
             c.writeRaw("\r");
         },
         false, ": the run ended"},
    };
    return cases;
}

// One test a hostile caller and build, so that the cases, each waiting out
// an idle limit, run side by side.
class ServeHostileCaller : public ::testing::TestWithParam<std::tuple<std::string, std::size_t>> {};

TEST_P(ServeHostileCaller, EndsOnlyItsOwnSessionAndLeavesTheMessageAsItSays) {
    const std::string build = std::get<0>(GetParam());
    const Hostile& h = hostileCallers().at(std::get<1>(GetParam()));
    const ExampleTree tree;
    const std::string message = tree.drive().read(kNode1Message);
    ServeProcess server(serveArgs(tree, build, {"--nodes", "2", "--idle", "2"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller hostile(server.port(), h.speaksTelnet);
    const int hostilePort = hostile.localPort();
    if (h.waitsForPrompt) ASSERT_TRUE(hostile.waitFor(kReadOn)) << hostile.received();
    // The polite caller is on node 2 before the hostile one acts, however
    // soon the hostile session ends then.
    TelnetCaller polite(server.port());
    ASSERT_TRUE(polite.waitFor(kLineStart)) << polite.received();
    // The hostile caller acts while the polite one answers its prompts: a
    // flood that takes a while to write must not leave the polite caller
    // silent past the idle limit.
    std::thread acting([&] { h.act(hostile); });
    EXPECT_TRUE(polite.answerPrompts()) << polite.received();
    acting.join();
    ASSERT_TRUE(server.waitForSessions(2, std::chrono::seconds(60)));
    hostile.waitForClose(std::chrono::seconds(10));

    const std::string politeLog = sessionOf(server, polite.localPort());
    EXPECT_TRUE(contains(politeLog, ": the run ended")) << politeLog;
    const std::string log = sessionOf(server, hostilePort);
    EXPECT_TRUE(contains(log, h.says)) << log;
    std::cout << build << " build, " << h.name << ": " << log.substr(log.find(": ") + 2) << "\n";
    // The message went exactly when the log says so.
    const bool delivered = contains(log, "(DOROZ): delivered and deleted");
    EXPECT_EQ(tree.drive().exists(kNode1Message), !delivered) << log;
    if (!delivered) {
        EXPECT_EQ(tree.drive().read(kNode1Message), message);
        EXPECT_TRUE(contains(log, "(DOROZ): still there")) << log;
    }
    // And the server still takes callers.
    TelnetCaller after(server.port());
    EXPECT_TRUE(after.answerPrompts()) << after.received();
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

class ServeHostile : public ::testing::TestWithParam<std::string> {};

// A client that closes while the output is still on its way is a hang-up, and
// the message, not shown to its end, stays.
TEST_P(ServeHostile, AClientThatClosesInTheMiddleOfTheOutputHangsUp) {
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "a long message, shown line after line to a caller who leaves\r\n";
    const ExampleTree tree(&huge);
    ServeProcess server(serveArgs(tree, GetParam()));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller caller(server.port());
    ASSERT_TRUE(caller.waitFor("line after line"));
    const int port = caller.localPort();
    caller.hangUp();
    ASSERT_TRUE(server.waitForSessions(1));
    const std::string log = sessionOf(server, port);
    EXPECT_TRUE(contains(log, ": the caller hung up: the caller closed the connection")) << log;
    EXPECT_EQ(tree.drive().read(kNode1Message), huge);
    EXPECT_EQ(server.stop(), 0);
}

// Many connections at once beyond the nodes: those without a node are turned
// away at once, and the node's own caller is served all the same.
TEST_P(ServeHostile, AFloodOfConnectionsIsTurnedAwayWhileTheNodeServes) {
    const ExampleTree tree;
    ServeProcess server(serveArgs(tree, GetParam(), {"--nodes", "1"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller served(server.port());
    ASSERT_TRUE(served.waitFor(kReadOn));
    std::vector<std::unique_ptr<TelnetCaller>> flood;
    for (int i = 0; i < 200; ++i) flood.push_back(std::make_unique<TelnetCaller>(server.port(), false));
    for (auto& caller : flood) {
        EXPECT_TRUE(caller->waitForClose(std::chrono::seconds(20)));
        // One node reads as one does.
        EXPECT_TRUE(contains(caller->received(), "This board's 1 node is busy; please call again later."))
            << caller->received();
    }
    EXPECT_TRUE(contains(server.lines().front(), " for 1 node, ")) << server.lines().front();
    bool turnedAway = false;
    for (const std::string& line : server.lines()) turnedAway = turnedAway || contains(line, "turned away: the 1 node is busy");
    EXPECT_TRUE(turnedAway);
    EXPECT_TRUE(served.answerPrompts());
    ASSERT_TRUE(server.waitForSessions(1));
    EXPECT_TRUE(contains(sessionOf(server, served.localPort()), ": the run ended"));
    EXPECT_FALSE(tree.drive().exists(kNode1Message));
    EXPECT_EQ(server.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ServeHostileCaller,
    ::testing::Combine(::testing::Values("native", "image"), ::testing::Range<std::size_t>(0, hostileCallers().size())),
    [](const ::testing::TestParamInfo<ServeHostileCaller::ParamType>& info) {
        return std::get<0>(info.param) + "_" + hostileCallers().at(std::get<1>(info.param)).testName;
    });
INSTANTIATE_TEST_SUITE_P(Builds, ServeHostile, ::testing::Values("native", "image"));

}  // namespace
}  // namespace tarn::test::serve
