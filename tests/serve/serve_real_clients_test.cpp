// Real telnet clients that nobody here wrote, driven in tmux (80 x 25) on
// 127.0.0.1: inetutils telnet and libtelnet's telnet-client. Each reaches the
// example's prompts, answers them with keys typed into its terminal, and the
// message goes as with run; tmux's screen is then the host's model of the
// caller's screen, row by row. tmux takes UTF-8, so the code page 437
// characters above 0x7F cannot show there: rows are compared by their ASCII;
// with --charset utf-8 on the board's side they show, and whole rows compare.
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "host/core/caller/CallerTerminal.h"
#include "tests/serve/serve_fixture.h"
#include "tests/support/TmuxSession.h"

namespace tarn::test::serve {
namespace {

using Tmux = TmuxSession;

bool available(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A row as its ASCII characters, trailing blanks cut.
std::string asciiOf(const std::string& row) {
    std::string ascii;
    for (char c : row)
        if (c >= 0x20 && c < 0x7F) ascii += c;
    while (!ascii.empty() && ascii.back() == ' ') ascii.pop_back();
    return ascii;
}

std::vector<std::string> asciiRows(const std::vector<std::string>& rows) {
    std::vector<std::string> ascii;
    for (const std::string& row : rows) ascii.push_back(asciiOf(row));
    while (!ascii.empty() && ascii.back().empty()) ascii.pop_back();
    return ascii;
}

std::vector<std::string> tmuxRows(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    std::string row;
    // tmux's own line for a pane whose program has ended is no part of the screen.
    while (std::getline(in, row))
        if (row.rfind("Pane is dead", 0) != 0) rows.push_back(row);
    return rows;
}

struct Client {
    const char* program;
    const char* name;
};
void PrintTo(const Client& c, std::ostream* out) { *out << c.program; }

// The example's own message (its prompt 234 waits for the space bar; its line
// ends reach the line as CR LF), and a message of one line without a line end.
struct Message {
    const char* name;
    const char* text;   // null: the example's
};
void PrintTo(const Message& m, std::ostream* out) { *out << m.name; }

class RealClients : public ::testing::TestWithParam<std::tuple<Client, std::string, Message>> {};

TEST_P(RealClients, TheClientShowsTheScreenAsTheHostModelsItAndTheMessageGoes) {
    const auto& [client, build, message] = GetParam();
    if (!available("tmux") || !available(client.program))
        GTEST_FAIL() << "tmux and " << client.program << " are installed by scripts/setup.sh";
    const std::string text = message.text != nullptr ? message.text : "";
    const std::string* own = message.text != nullptr ? &text : nullptr;
    const ExampleTree tree(own);
    const std::size_t size = tree.drive().read(kNode1Message).size();
    ServeProcess server(serveArgs(tree, build));
    ASSERT_NE(server.port(), 0) << server.errors();
    const Tmux tmux;
    tmux.tmux("new-session -d -s caller -x 80 -y 25 '" + std::string(client.program) + " 127.0.0.1 " +
              std::to_string(server.port()) + "'");
    tmux.tmux("set-option -t caller remain-on-exit on");
    std::string keys;
    if (own == nullptr) {
        ASSERT_TRUE(tmux.waitForScreen(kReadOn)) << tmux.screen();
        tmux.tmux("send-keys -t caller -l ' '");
        keys += ' ';
    }
    ASSERT_TRUE(tmux.waitForScreen(kPressEnter)) << tmux.screen();
    // The screen at the last prompt, once it has settled: the run sends nothing
    // after it, and the client writes its own goodbye once the line closes.
    std::string atLastPrompt = tmux.screen();
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string now = tmux.screen();
        if (now == atLastPrompt) break;
        atLastPrompt = now;
    }
    keys += '\r';
    tmux.tmux("send-keys -t caller Enter");
    ASSERT_TRUE(server.waitForSessions(1)) << tmux.screen();
    const std::string log = server.sessionLines().front();
    EXPECT_TRUE(contains(log, ": the run ended")) << log;
    EXPECT_TRUE(contains(log, "(DOROZ): delivered and deleted (" + std::to_string(size) + " bytes)")) << log;
    EXPECT_FALSE(tree.drive().exists(kNode1Message));
    EXPECT_EQ(server.stop(), 0);

    const RunResult reference = referenceRun(build, keys, 1, own);
    ASSERT_TRUE(reference.ok) << reference.failure;
    CallerTerminal model;
    model.send(std::string(kLineStart) + reference.transcript);
    EXPECT_EQ(asciiRows(tmuxRows(atLastPrompt)), asciiRows(model.screenLines())) << atLastPrompt;
}

INSTANTIATE_TEST_SUITE_P(
    ClientsAndBuilds, RealClients,
    ::testing::Combine(::testing::Values(Client{"telnet", "inetutils"}, Client{"telnet-client", "libtelnet"}),
                       ::testing::Values("native", "image"),
                       ::testing::Values(Message{"example", nullptr}, Message{"one_line", "A line of its own, no end"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param) + "_" +
               std::get<2>(info.param).name;
    });

// A Linux caller on a terminal of today: with --charset utf-8 on the board's
// side, inetutils telnet in a UTF-8 tmux shows the caller's DOS screen whole,
// the code page 437 characters included, row by row as the host models it.
class Utf8Caller : public ::testing::TestWithParam<std::string> {};

TEST_P(Utf8Caller, TelnetInAUtf8TerminalShowsTheWholeScreen) {
    if (!available("tmux") || !available("telnet")) GTEST_FAIL() << "tmux and telnet are installed by scripts/setup.sh";
    const ExampleTree tree;
    ServeProcess server(serveArgs(tree, GetParam(), {"--charset", "utf-8"}));
    ASSERT_NE(server.port(), 0) << server.errors();
    const Tmux tmux;
    tmux.tmux("-u new-session -d -s caller -x 80 -y 25 'env LANG=C.UTF-8 telnet 127.0.0.1 " +
              std::to_string(server.port()) + "'");
    tmux.tmux("set-option -t caller remain-on-exit on");
    ASSERT_TRUE(tmux.waitForScreen(kReadOn)) << tmux.screen();
    tmux.tmux("send-keys -t caller -l ' '");
    ASSERT_TRUE(tmux.waitForScreen(kPressEnter)) << tmux.screen();
    std::string atLastPrompt = tmux.screen();
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string now = tmux.screen();
        if (now == atLastPrompt) break;
        atLastPrompt = now;
    }
    tmux.tmux("send-keys -t caller Enter");
    ASSERT_TRUE(server.waitForSessions(1)) << tmux.screen();
    EXPECT_TRUE(contains(server.sessionLines().front(), ": the run ended")) << server.sessionLines().front();
    EXPECT_EQ(server.stop(), 0);

    const RunResult reference = referenceRun(GetParam(), " \r");
    ASSERT_TRUE(reference.ok) << reference.failure;
    CallerTerminal model;
    model.send(std::string(kLineStart) + reference.transcript);
    std::vector<std::string> rows = tmuxRows(atLastPrompt), expected = model.screenLines();
    for (std::string& row : rows)
        while (!row.empty() && row.back() == ' ') row.pop_back();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    EXPECT_EQ(rows, expected) << atLastPrompt;
    EXPECT_TRUE(contains(atLastPrompt, "╔════")) << atLastPrompt;
}

INSTANTIATE_TEST_SUITE_P(Builds, Utf8Caller, ::testing::Values("native", "image"));

}  // namespace
}  // namespace tarn::test::serve
