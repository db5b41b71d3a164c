// Callers in a web browser: tarnhost serve --web's page and its refusals over
// plain HTTP, and our own WebSocket caller (Boost.Beast) on the line, on both
// builds: it gets exactly what a telnet caller gets (without the protocol),
// its keys are the caller's, and a hostile client ends its own session only.
#include "host/core/caller/CrLfTranslator.h"
#include "tests/serve/WebCaller.h"
#include "tests/serve/serve_fixture.h"
#include "toolbase/Cp437.h"

namespace tarn::test::serve {
namespace {

using namespace std::string_literals;

std::vector<std::string> webArgs(const ExampleTree& tree, const std::string& build, std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--web", "127.0.0.1:0", "--idle", "20"});
    return serveArgs(tree, build, more);
}

// One HTTP exchange as raw bytes: what the server answered before it closed.
std::string httpExchange(int port, const std::string& request, std::chrono::seconds limit = std::chrono::seconds(30)) {
    TelnetCaller raw(port, false);
    if (!raw.connected()) return {};
    raw.writeRaw(request);
    raw.waitForClose(limit);
    return raw.received();
}

std::string get(int port, const std::string& target, const std::string& method = "GET") {
    return httpExchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n");
}

std::string statusOf(const std::string& response) { return response.substr(0, response.find("\r\n")); }

// The connections served at once that hold no node (WebListener::kMostWaiting).
constexpr std::size_t WebListenerLimit = 64;

class ServeWeb : public ::testing::TestWithParam<std::string> {};

TEST_P(ServeWeb, AWebCallerGetsWhatATelnetCallerGetsAndItsKeysDeliverTheMessage) {
    const ExampleTree tree;
    ServeProcess server(webArgs(tree, GetParam()));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    WebCaller caller(server.webPort());
    ASSERT_TRUE(caller.connected()) << caller.refusedWith();
    ASSERT_TRUE(caller.answerPrompts()) << caller.received();
    EXPECT_EQ(caller.closeCode(), 1000);   // a normal close once the session has ended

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
}

// Web and telnet callers share one pool of nodes: with the only node taken by
// a telnet caller, a web caller is told the board is full; once it is free, a
// web caller that goes before the end is a hang-up and the message stays.
TEST_P(ServeWeb, WebAndTelnetCallersShareTheNodesAndAWebHangUpIsOne) {
    const ExampleTree tree;
    ServeProcess server(webArgs(tree, GetParam(), {"--nodes", "1"}));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    {
        TelnetCaller telnet(server.port());
        ASSERT_TRUE(telnet.waitFor(kReadOn)) << telnet.received();
        WebCaller turnedAway(server.webPort());
        ASSERT_TRUE(turnedAway.connected());
        EXPECT_TRUE(turnedAway.waitForClose());
        EXPECT_TRUE(contains(turnedAway.received(), "nodes are all busy")) << turnedAway.received();
        telnet.hangUp();
    }
    ASSERT_TRUE(server.waitForSessions(1));
    std::unique_ptr<WebCaller> caller;
    for (int tries = 0; tries < 600; ++tries) {   // the node is free once the session's process has gone
        caller = std::make_unique<WebCaller>(server.webPort());
        if (caller->waitFor(kReadOn) || !contains(caller->received(), "busy")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(contains(caller->received(), kReadOn)) << caller->received();
    const int port = caller->localPort();
    caller.reset();   // gone while the plug-in waits for the space bar
    ASSERT_TRUE(server.waitForSessions(2));
    const std::string log = sessionOf(server, port);
    EXPECT_TRUE(contains(log, "the caller hung up: the caller closed the connection while the plug-in waited")) << log;
    EXPECT_TRUE(tree.drive().exists(kNode1Message));
    bool toldTurnedAway = false;
    for (const std::string& line : server.lines())
        toldTurnedAway = toldTurnedAway || (contains(line, "web caller 127.0.0.1:") && contains(line, "turned away: the 1 node is busy"));
    EXPECT_TRUE(toldTurnedAway);
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

// Hostile WebSocket clients on node 2 while a polite caller waits on node 1:
// each is cut off at its bound with a close frame saying why, its session is a
// hang-up that keeps its message, and the polite caller's session goes on to
// its end.
TEST_P(ServeWeb, AHostileWebSocketEndsItsOwnSessionOnly) {
    struct Hostile {
        const char* name;
        std::function<bool(WebCaller&)> act;
        std::string says;
        // 1009: too big (Beast's own close, without a reason), or 0 when the
        // server's close met the rest of the client's message unread and the
        // kernel reset the connection before the close frame was read; 1008: policy.
        std::set<int> closeCodes;
        std::string closeReason;
    };
    const std::string pings = "more than 32 pings without a message";
    const std::vector<Hostile> cases = {
        {"a message over the limit", [](WebCaller& c) { return c.sendMessageOf(64 * 1024); }, "a message over 4096 bytes",
         {1009, 0}, ""},
        {"fragments that never end", [](WebCaller& c) { return c.sendFragments(200, 100); }, "a message over 4096 bytes",
         {1009, 0}, ""},
        {"pings without end", [](WebCaller& c) { return c.sendPings(1000); }, pings, {1008}, pings},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        const ExampleTree tree;
        ServeProcess server(webArgs(tree, GetParam(), {"--nodes", "2"}));
        ASSERT_NE(server.webPort(), 0) << server.errors();
        WebCaller polite(server.webPort());
        ASSERT_TRUE(polite.waitFor(kReadOn)) << polite.received();
        WebCaller hostile(server.webPort());
        ASSERT_TRUE(hostile.connected());
        ASSERT_TRUE(hostile.waitFor("\x1b[2J"));
        h.act(hostile);
        EXPECT_TRUE(hostile.waitForClose());
        EXPECT_EQ(h.closeCodes.count(hostile.closeCode()), 1u) << hostile.closeCode();
        if (hostile.closeCode() != 0) EXPECT_EQ(hostile.closeReason(), h.closeReason);
        ASSERT_TRUE(server.waitForSessions(1));
        const std::string log = sessionOf(server, hostile.localPort());
        EXPECT_TRUE(contains(log, "node 2 ")) << log;
        EXPECT_TRUE(contains(log, "the caller hung up")) << log;
        EXPECT_TRUE(tree.drive().exists(kNode2Message));
        bool toldWhy = false;
        for (const std::string& line : server.lines())
            toldWhy = toldWhy || (contains(line, "node 2 web caller") && contains(line, "cut off: " + h.says));
        EXPECT_TRUE(toldWhy) << h.says;

        polite.type(" ");
        ASSERT_TRUE(polite.waitFor(kPressEnter)) << polite.received();
        polite.type("\r");
        EXPECT_TRUE(polite.waitForClose());
        ASSERT_TRUE(server.waitForSessions(2));
        EXPECT_TRUE(contains(sessionOf(server, polite.localPort()), "the run ended"));
        EXPECT_FALSE(tree.drive().exists(kNode1Message));
        EXPECT_EQ(server.stop(), 0) << server.errors();
    }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ServeWeb, ::testing::Values("image", "native"));

// The page's HTTP side (no session runs, so one build): its own assets only,
// and every other request refused; a line only for the page's own origin.
TEST(ServeWebHttp, ThePageItsAssetsAndTheRefusals) {
    const ExampleTree tree;
    ServeProcess server(webArgs(tree, "native"));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    const int port = server.webPort();

    const std::string page = get(port, "/");
    EXPECT_EQ(statusOf(page), "HTTP/1.1 200 OK");
    EXPECT_TRUE(contains(page, "Content-Type: text/html")) << page.substr(0, 400);
    EXPECT_TRUE(contains(page, "<script src=\"/xterm.js\">"));
    EXPECT_EQ(statusOf(get(port, "/?x=1")), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(get(port, "/", "HEAD")), "HTTP/1.1 200 OK");
    const std::string notice = get(port, "/NOTICE.txt");
    EXPECT_TRUE(contains(notice, "Attribution-ShareAlike 4.0 International")) << statusOf(notice);
    EXPECT_TRUE(contains(notice, "VileR"));
    EXPECT_TRUE(contains(notice, "The xterm.js authors"));
    const std::string font = get(port, "/Px_IBM_VGA8.ttf");
    EXPECT_TRUE(contains(font, "Content-Type: font/ttf"));
    EXPECT_TRUE(contains(get(port, "/xterm.js"), "Terminal"));
    // The page's table is the host's: every byte's glyph as Cp437 draws it.
    const std::string table = get(port, "/cp437.js");
    for (int b : {0x01, 0x1b, 0x7f, 0xb0, 0xdb, 0xff}) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "\"\\u{%x}\"",
                      static_cast<unsigned>(Cp437::toUnicode(static_cast<std::uint8_t>(b), Cp437::Controls::Glyphs)));
        EXPECT_TRUE(contains(table, entry)) << b;
    }

    struct Refused {
        const char* name;
        std::string request;
        std::string status;   // empty: closed without an answer
    };
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string upgrade = "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const std::vector<Refused> refused = {
        {"another path", "GET /index.html HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404 Not Found"},
        {"a path out of the assets", "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404 Not Found"},
        {"a path out, encoded", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404 Not Found"},
        {"an asset's path with more", "GET /xterm.js/.. HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404 Not Found"},
        {"the line without an upgrade", "GET /line HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 426 Upgrade Required"},
        {"a POST", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"a body", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", ""},
        {"a header over 8 KiB", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(10000, 'a') + "\r\n\r\n", ""},
        {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s + std::string(64, '\0'), ""},
        {"a WebSocket elsewhere", "GET /other HTTP/1.1\r\n" + host + upgrade + "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
         "HTTP/1.1 404 Not Found"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string answer = httpExchange(port, r.request);
        if (r.status.empty()) EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << statusOf(answer);
        else EXPECT_EQ(statusOf(answer), r.status);
    }

    struct Dialled {
        const char* name;
        WebCaller::Dial dial;
    };
    const std::string ours = "127.0.0.1:" + std::to_string(port);
    const std::vector<Dialled> foreign = {
        {"another site's page", {"", "http://evil.example", "/line"}},
        {"no Origin", {"", "-", "/line"}},
        {"the page's origin over https", {"", "https://" + ours, "/line"}},
        {"a name that resolves here (DNS rebinding)", {"evil.example:" + std::to_string(port), "", "/line"}},
        {"another port", {"127.0.0.1:1", "", "/line"}},
    };
    for (const Dialled& d : foreign) {
        SCOPED_TRACE(d.name);
        WebCaller caller(port, d.dial);
        EXPECT_FALSE(caller.connected());
        EXPECT_EQ(caller.refusedWith(), 403);
    }
    // The refusals took no node: a caller of the page's own gets node 1.
    WebCaller caller(port, WebCaller::Dial{"localhost:" + std::to_string(port), "", "/line"});
    ASSERT_TRUE(caller.connected());
    EXPECT_TRUE(caller.waitFor(kReadOn));
    EXPECT_EQ(server.stop(), 0) << server.errors();
    EXPECT_TRUE(server.sessionLines().size() == 1 && contains(server.sessionLines()[0], "node 1 ")) << server.sessionLines().size();
}

// A board reached by a name: the sysop names it with --web-name, and a page
// under that name gets its line while any other name is still refused (a page
// that points its own name at this machine sends that name as Host and Origin).
TEST(ServeWebHttp, ANameGivenWithWebNameIsThePagesOwnAndNoOtherName) {
    const ExampleTree tree;
    ServeProcess server(webArgs(tree, "native", {"--web-name", "BBS.example.org", "--nodes", "1"}));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    const int port = server.webPort();
    const std::string portText = ":" + std::to_string(port);
    const std::string message = tree.drive().read(kNode1Message);
    {
        WebCaller other(port, WebCaller::Dial{"evil.example" + portText, "", "/line"});
        EXPECT_FALSE(other.connected());
        EXPECT_EQ(other.refusedWith(), 403);
        WebCaller otherPort(port, WebCaller::Dial{"bbs.example.org:1", "", "/line"});
        EXPECT_FALSE(otherPort.connected());
        EXPECT_EQ(otherPort.refusedWith(), 403);
        WebCaller suffix(port, WebCaller::Dial{"xbbs.example.org" + portText, "", "/line"});
        EXPECT_FALSE(suffix.connected());
        EXPECT_EQ(suffix.refusedWith(), 403);
        WebCaller mixed(port, WebCaller::Dial{"bbs.example.org" + portText, "http://evil.example" + portText, "/line"});
        EXPECT_FALSE(mixed.connected());
        EXPECT_EQ(mixed.refusedWith(), 403);
    }
    // Reached directly by the name and the listener's port, and through a web
    // server in front that adds TLS (the name alone, the https origin).
    WebCaller caller(port, WebCaller::Dial{"bbs.example.org" + portText, "", "/line"});
    ASSERT_TRUE(caller.connected()) << caller.refusedWith();
    EXPECT_TRUE(caller.answerPrompts());
    ASSERT_TRUE(server.waitForSessions(1));
    tree.drive().write(kNode1Message, message);
    WebCaller proxied(port, WebCaller::Dial{"bbs.example.org", "https://bbs.example.org", "/line"});
    ASSERT_TRUE(proxied.connected()) << proxied.refusedWith();
    EXPECT_TRUE(proxied.answerPrompts());
    EXPECT_EQ(server.stop(), 0) << server.errors();
    ASSERT_EQ(server.sessionLines().size(), 2u);
    for (const std::string& line : server.sessionLines()) EXPECT_TRUE(contains(line, "delivered and deleted")) << line;
}

// --web-name takes a host name and a port only: an address, a bad port or a path is refused
// before the board starts.
TEST(ServeWebHttp, WebNameTakesOnlyAHostName) {
    const ExampleTree tree;
    for (const char* bad : {"127.0.0.1", "bbs.example.org:", "bbs.example.org:99999", "bbs/x", "", ".bbs", "a..b"}) {
        SCOPED_TRACE(bad);
        const ToolOutcome result =
            runTool(ToolRequest{tarnhostPath(), {"serve", "--bbs", tree.root(), "--web", "127.0.0.1:0", "--web-name", bad}});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_TRUE(contains(result.err, "--web-name")) << result.err;
    }
}

// A connection that sends nothing, or only half a request, is let go after the
// request time; the server takes callers all the while.
TEST(ServeWebHttp, ASlowRequestIsLetGo) {
    const ExampleTree tree;
    ServeProcess server(webArgs(tree, "native"));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    TelnetCaller silent(server.webPort(), false);
    TelnetCaller half(server.webPort(), false);
    half.writeRaw("GET / HTTP/1.1\r\nHost: 127");
    EXPECT_EQ(statusOf(get(server.webPort(), "/")), "HTTP/1.1 200 OK");
    EXPECT_TRUE(silent.waitForClose(std::chrono::seconds(60)));
    EXPECT_TRUE(half.waitForClose(std::chrono::seconds(60)));
    EXPECT_EQ(silent.received(), "");
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

// A flood of connections that never send a request: at most 64 are served
// at once, each let go after the request time, the rest closed at once; a
// web caller already on its node is served to its end meanwhile, and the page
// is served again once the flood is let go.
TEST(ServeWebHttp, AFloodOfSilentConnectionsHoldsUpNoCallerOnANode) {
    const ExampleTree tree;
    ServeProcess server(webArgs(tree, "native"));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    WebCaller polite(server.webPort());
    ASSERT_TRUE(polite.waitFor(kReadOn)) << polite.received();
    std::vector<std::unique_ptr<TelnetCaller>> flood;
    for (int i = 0; i < 100; ++i) flood.push_back(std::make_unique<TelnetCaller>(server.webPort(), false));
    // Those past the 64 served at once are closed without waiting out the request time.
    std::size_t closedAtOnce = 0;
    for (auto& c : flood)
        if (c->waitForClose(std::chrono::milliseconds(200))) ++closedAtOnce;
    EXPECT_GE(closedAtOnce, 100u - WebListenerLimit);
    EXPECT_LT(closedAtOnce, 100u);
    polite.type(" ");
    ASSERT_TRUE(polite.waitFor(kPressEnter)) << polite.received();
    polite.type("\r");
    EXPECT_TRUE(polite.waitForClose());
    ASSERT_TRUE(server.waitForSessions(1));
    EXPECT_TRUE(contains(sessionOf(server, polite.localPort()), "the run ended"));
    for (auto& c : flood) EXPECT_TRUE(c->waitForClose(std::chrono::seconds(60)));
    EXPECT_EQ(statusOf(get(server.webPort(), "/")), "HTTP/1.1 200 OK");
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

}  // namespace
}  // namespace tarn::test::serve
