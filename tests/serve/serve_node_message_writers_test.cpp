// Another node writes the caller's node message file while the caller, over
// telnet, sits at a prompt: the message shown goes, what was written goes to
// the next caller, nothing is lost, and the session's line says what became of
// the file without calling a file delivered that was not the one shown.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "tests/serve/serve_fixture.h"

namespace tarn::test::serve {
namespace {

constexpr std::size_t kExampleMessageBytes = 149;
const std::string kSent = "{prompt:69}sent while the caller read another";

// Sends kSent to node 1 of the tree, as another node does; the bytes appended.
std::size_t sendToNode1(const ExampleTree& tree) {
    const ToolOutcome sent = runTool(ToolRequest{tarnhostPath(), {"send", "--bbs", tree.root(), kSent}});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    const std::size_t at = sent.out.find("appended ");
    return at == std::string::npos ? 0 : static_cast<std::size_t>(std::stoul(sent.out.substr(at + 9)));
}

// The node message file as it is now: the example's NODE1.RA, or the node1.ra
// that tarnhost send creates once it is gone.
fs::path nodeFile(const ExampleTree& tree) {
    const fs::path upper = tree.drive().hostPath(kNode1Message);
    return fs::exists(upper) ? upper : upper.parent_path() / "node1.ra";
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct WriterCase {
    const char* name;
    std::string_view at;   // the prompt the caller is held at while the writer acts
    std::function<void(const ExampleTree&, std::string& expectedLine, std::string& expectedFile)> write;
    bool hangUp = false;   // the caller goes at the press-Enter prompt instead of answering it
};

class ServeWriters : public ::testing::TestWithParam<std::string> {};

TEST_P(ServeWriters, AMessageWrittenWhileACallerIsOnIsKeptAndTheLogSaysWhatBecameOfIt) {
    const WriterCase cases[] = {
        {"a message of the same size put in its place within the same second", kReadOn,
         [](const ExampleTree& tree, std::string& line, std::string& file) {
             const fs::path node = tree.drive().hostPath(kNode1Message);
             struct stat before {};
             ASSERT_EQ(::stat(node.c_str(), &before), 0);
             fs::rename(node, fs::path(node).replace_extension(".OLD"));
             file = std::string(kExampleMessageBytes - 2, 'R') + "\r\n";
             tree.drive().write(kNode1Message, file);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, node.c_str(), times, 0), 0);
             line = "(DOROZ): replaced while shown, kept whole (149 bytes)";
         }},
        {"a message appended while it is shown", kReadOn,
         [](const ExampleTree& tree, std::string& line, std::string& file) {
             const std::size_t sent = sendToNode1(tree);
             file = std::string("\x0b]006") + "sent while the caller read another\r\n";
             EXPECT_EQ(sent, file.size());
             line = "(DOROZ): delivered (149 bytes shown and taken away); what was written after them while it "
                    "was shown stays as the next message (" + std::to_string(sent) + " bytes)";
         }},
        {"a message sent after it was deleted", kPressEnter,
         [](const ExampleTree& tree, std::string& line, std::string& file) {
             const std::size_t sent = sendToNode1(tree);
             file = std::string("\x0b]006") + "sent while the caller read another\r\n";
             line = "(DOROZ): delivered and deleted (149 bytes); a new message arrived after it was shown (" +
                    std::to_string(sent) + " bytes)";
         }},
        // Shown to its end, then kept as changed: the caller who goes at the
        // closing prompt has seen it, so it is not shown again.
        {"a message appended while it is shown, the caller hanging up after it", kReadOn,
         [](const ExampleTree& tree, std::string& line, std::string& file) {
             const std::size_t sent = sendToNode1(tree);
             file = std::string("\x0b]006") + "sent while the caller read another\r\n";
             line = "(DOROZ): delivered (149 bytes shown and taken away); what was written after them while it "
                    "was shown stays as the next message (" + std::to_string(sent) + " bytes)";
         },
         true},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExampleTree tree;
        ServeProcess server(serveArgs(tree, GetParam()));
        ASSERT_NE(server.port(), 0) << server.errors();
        TelnetCaller caller(server.port());
        ASSERT_TRUE(caller.waitFor(kReadOn)) << caller.received();
        std::string line;
        std::string file;
        if (c.at == kReadOn) c.write(tree, line, file);
        caller.type(" ");
        ASSERT_TRUE(caller.waitFor(kPressEnter)) << caller.received();
        if (c.at == kPressEnter) c.write(tree, line, file);
        if (c.hangUp)
            caller.hangUp();
        else
            caller.type("\r");
        if (!c.hangUp) ASSERT_TRUE(caller.waitForClose());
        ASSERT_TRUE(server.waitForSessions(1));
        const std::string log = sessionOf(server, caller.localPort());
        EXPECT_TRUE(contains(log, line)) << log;
        EXPECT_FALSE(contains(log, "sent while")) << log;
        ASSERT_TRUE(fs::exists(nodeFile(tree)));
        EXPECT_EQ(contents(nodeFile(tree)), file);
        // The caller never saw what was written while the message was shown.
        EXPECT_FALSE(contains(caller.received(), "sent while the caller")) << caller.received();
        EXPECT_EQ(server.stop(), 0) << server.errors();
    }
}

// A writer that holds the lock past the host's patience keeps the message
// whole: shown again to the next caller rather than lost, and the log says so.
TEST_P(ServeWriters, ALockHeldByAnotherWriterKeepsTheMessageWholeAndTheLogSaysSo) {
    const ExampleTree tree;
    const std::string before = tree.drive().read(kNode1Message);
    ServeProcess server(serveArgs(tree, GetParam()));
    ASSERT_NE(server.port(), 0) << server.errors();
    TelnetCaller caller(server.port());
    ASSERT_TRUE(caller.waitFor(kReadOn)) << caller.received();
    const int fd = ::open(tree.drive().hostPath(kNode1Message).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    caller.type(" ");
    ASSERT_TRUE(caller.waitFor(kPressEnter)) << caller.received();
    caller.type("\r");
    ASSERT_TRUE(caller.waitForClose());
    ASSERT_TRUE(server.waitForSessions(1));
    ::close(fd);
    const std::string log = sessionOf(server, caller.localPort());
    EXPECT_TRUE(contains(log, "(DOROZ): shown (149 bytes), kept whole (149 bytes): another writer held its lock for 2 "
                              "seconds, so it is shown again"))
        << log;
    EXPECT_EQ(tree.drive().read(kNode1Message), before);
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

INSTANTIATE_TEST_SUITE_P(Builds, ServeWriters, ::testing::Values("native", "image"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tarn::test::serve
