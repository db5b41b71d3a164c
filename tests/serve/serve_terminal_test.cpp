// The caller's terminal on a line: the display file variant the plug-in shows
// follows what the caller's terminal takes (a telnet client that reports its
// terminal type, and the web page, get ANSI; --terminal and --web-terminal
// give every caller of their listener the same), and --charset utf-8 gives a
// telnet caller on a terminal of today the caller's screen in UTF-8, as the
// raw view writes it. Both builds.
#include "host/core/caller/RawView.h"
#include "tests/serve/WebCaller.h"
#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

// The example's tree with the caller's terminal flags as given (the example's
// own are ansi and pause).
void setFlags(const ExampleTree& tree, const std::string& flags) {
    std::string settings = examplebbs::readAll(tree.drive().root() / "tarnhost.toml");
    const std::string example = "flags = [\"ansi\", \"pause\"]";
    settings.replace(settings.find(example), example.size(), "flags = [" + flags + "]");
    tree.drive().write("tarnhost.toml", settings);
}

struct Case {
    const char* name;
    std::string treeFlags;
    std::vector<std::string> options;
    enum class Caller { Telnet, TelnetTellingItsType, Web } caller;
    const char* variant;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"a telnet caller that tells nothing gets the tree's flags", "\"pause\"", {}, Case::Caller::Telnet, ".ASC"},
        {"a telnet caller that tells its type gets ANSI", "\"pause\"", {}, Case::Caller::TelnetTellingItsType, ".ANS"},
        {"--terminal ascii whatever the caller tells", "\"ansi\", \"pause\"", {"--terminal", "ascii"},
         Case::Caller::TelnetTellingItsType, ".ASC"},
        {"--terminal avatar", "\"pause\"", {"--terminal", "avatar"}, Case::Caller::Telnet, ".AVT"},
        {"a web caller gets ANSI", "\"pause\"", {}, Case::Caller::Web, ".ANS"},
        {"--web-terminal ascii", "\"ansi\", \"pause\"", {"--web-terminal", "ascii"}, Case::Caller::Web, ".ASC"},
    };
    return all;
}

class ServeTerminal : public ::testing::TestWithParam<std::tuple<std::string, Case>> {};

TEST_P(ServeTerminal, TheBulletinIsTheVariantTheCallersTerminalTakes) {
    const auto& [build, c] = GetParam();
    const ExampleTree tree;
    setFlags(tree, c.treeFlags);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--web", "127.0.0.1:0"});
    ServeProcess server(serveArgs(tree, build, options));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    int callerPort = 0;
    if (c.caller == Case::Caller::Web) {
        WebCaller caller(server.webPort());
        ASSERT_TRUE(caller.answerPrompts()) << caller.received();
        callerPort = caller.localPort();
    } else {
        TelnetCaller caller(server.port(), true, c.caller == Case::Caller::TelnetTellingItsType ? "XTERM-256COLOR" : "");
        ASSERT_TRUE(caller.answerPrompts()) << caller.received();
        callerPort = caller.localPort();
    }
    ASSERT_TRUE(server.waitForSessions(1));
    const std::string log = sessionOf(server, callerPort);
    EXPECT_TRUE(contains(log, "display file C:\\TXT\\BULLETIN: " + std::string(c.variant) + " shown")) << log;
    EXPECT_TRUE(contains(log, ": the run ended")) << log;
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ServeTerminal,
                         ::testing::Combine(::testing::Values("image", "native"), ::testing::ValuesIn(cases())),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// --charset utf-8: the caller gets what --show raw writes for the same run
// (code page 437 as UTF-8, the DOS terminal's glyphs and line breaks), after
// the blank screen the line starts with; the web listener keeps code page 437.
class ServeCharset : public ::testing::TestWithParam<std::string> {};

TEST_P(ServeCharset, AUtf8CallerGetsTheRawViewOfTheLine) {
    const ExampleTree tree;
    const std::string message = tree.drive().read(kNode1Message);
    ServeProcess server(serveArgs(tree, GetParam(), {"--charset", "utf-8", "--web", "127.0.0.1:0", "--nodes", "1"}));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    {
        WebCaller web(server.webPort());
        ASSERT_TRUE(web.answerPrompts()) << web.received();
        EXPECT_TRUE(contains(web.received(), "\xc9\xcd")) << web.received();   // the bulletin's box in code page 437
    }
    ASSERT_TRUE(server.waitForSessions(1));
    tree.drive().write(kNode1Message, message);
    const std::unique_ptr<TelnetCaller> caller = callWhenFree(server.port());
    ASSERT_TRUE(caller->answerPrompts()) << caller->received();
    const RunResult reference = referenceRun(GetParam(), " \r");
    ASSERT_TRUE(reference.ok) << reference.failure;
    EXPECT_EQ(caller->received(), std::string(kLineStart) + RawView::of(reference.transcript));
    EXPECT_TRUE(contains(caller->received(), "\xe2\x95\x94\xe2\x95\x90"));   // as UTF-8: ╔═
    EXPECT_FALSE(contains(caller->received(), "\xc9\xcd"));
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ServeCharset, ::testing::Values("image", "native"));

}  // namespace
}  // namespace tarn::test::serve
