// tarnhost send: the node message another node would leave, written from
// readable forms into the file the plug-in reads, and never through anything
// but a regular file of the tree. Every case runs the built executable; the
// delivery of a sent message runs on both builds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "tests/session/example_bbs_fixture.h"
#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using tarn::test::TempDrive;
using tarn::test::ToolOutcome;
using tarn::test::ToolRequest;

constexpr int kRefused = 2;
constexpr int kFailed = 1;
// The paths sit in TOML literal strings (single quotes), where a backslash is an ordinary
// character, so DOS paths need escaping for C++ only. DOROZ and TARNWICK are both set, and the
// tests that keep these settings therefore find the node file in DOROZ, the first choice.
constexpr const char* kSettings =
    "node = 1\n"
    "[environment]\nDOROZ = 'C:\\DOROZ'\nTARNWICK = 'C:\\TARNWICK'\n"
    "[directories]\n0 = 'C:\\LANG'\n3 = 'C:\\TXT'\n"
    "[user]\nlanguage = 'ENGLISH'\nflags = ['ansi']\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Takes the request by value and overwrites just its program and arguments, so a caller's other
// fields, such as standardInput, stay in force.
ToolOutcome tarnhost(std::vector<std::string> args, ToolRequest request = {}) {
    request.program = tarn::test::tarnhostPath();
    request.args = std::move(args);
    return tarn::test::runTool(request);
}

// Each test gets a fixture object of its own and with it a fresh drive, so a node file left by one
// test can't turn another's new file into an append.
class TarnhostSend : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_FAIL is fatal and returns from SetUp, and gtest then doesn't run the test body.
        if (!fs::exists(tarn::test::tarnhostPath())) GTEST_FAIL() << "tarnhost is not built";
        drive.write("tarnhost.toml", kSettings);
        // Both directories must exist beforehand: send refuses a directory the tree lacks and does
        // not create it.
        drive.makeDirectory("DOROZ");
        drive.makeDirectory("TARNWICK");
    }
    // Puts the subcommand and the tree first, so a test passes only its options and message text.
    // A relative file name is not tied to the drive, which is why the tests pass --file a full
    // host path.
    ToolOutcome send(std::vector<std::string> more, ToolRequest request = {}) {
        std::vector<std::string> args{"send", "--bbs", drive.root().string()};
        args.insert(args.end(), more.begin(), more.end());
        return tarnhost(args, request);
    }
    TempDrive drive;
};

// UTF-8 with umlauts and box drawing, a prompt code and a command line, byte
// for byte as another node writes them, then delivered by the plug-in.
TEST_F(TarnhostSend, AMessageFromReadableFormsIsDeliveredAsSent) {
    namespace ex = tarn::test::examplebbs;
    for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
        drive.write(std::string("LANG\\") + name, ex::readAll(ex::builtLanguage() / name));
    const ToolOutcome sent = send({"{prompt:69}Grüße aus Zürich ╔═╗", "{command:RATIO *N *M}"});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "appended 41 bytes to C:\\DOROZ\\node1.ra (DOROZ), a new file\n");
    EXPECT_EQ(sent.err, "");
    const std::string bytes = drive.read("DOROZ\\node1.ra");
    EXPECT_EQ(bytes, "\x0b]006Gr\x81\xe1" "e aus Z\x81rich \xc9\xcd\xbb \x18RATIO *N *M|\r\n");

    for (const char* build : {"native", "image"}) {
        const ToolOutcome run = tarnhost({"run", "--bbs", drive.root().string(), "--copy", "--build", build, "--keys",
                                          " \\r", "--show", "screen"});
        ASSERT_EQ(run.exitCode, 0) << build << run.err;
        EXPECT_TRUE(contains(run.out, "Message from another node, Grüße aus Zürich ╔═╗\n")) << build << run.out;
        EXPECT_TRUE(contains(run.out, "Space to read on")) << build << run.out;
        EXPECT_TRUE(contains(run.out, "node message file C:\\DOROZ\\node1.ra (DOROZ): delivered and deleted (41 bytes)"))
            << build << run.out;
        EXPECT_TRUE(contains(run.out, "host menu function 7: \"RATIO *# *X\"\n")) << build << run.out;
        // A command line ran: no closing prompt.
        EXPECT_FALSE(contains(run.out, "End of your node messages")) << build << run.out;
    }
}

TEST_F(TarnhostSend, EachFormWritesItsBytesAndLineEndsBecomeDos) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"{prompt:68}private", "\x0b]007private\r\n"},
        {"a{ctrl-a}b", "a\x01" "b\r\n"},
        {"{esc}[1;33myellow{esc}[0m", "\x1b[1;33myellow\x1b[0m\r\n"},
        {"{{braces} stay", "{braces} stay\r\n"},
        {"{ctrl-n}{ctrl-G}{ctrl-\\}{ctrl-_}{del}", "\x0e\x07\x1c\x1f\x7f\r\n"},
        {"one\ntwo\r\nthree\n", "one\r\ntwo\r\nthree\r\n"},
    };
    for (const Case& c : cases) {
        const ToolOutcome dry = send({"--dry-run", c.text});
        ASSERT_EQ(dry.exitCode, 0) << c.text << dry.err;
        EXPECT_FALSE(drive.exists("DOROZ\\node1.ra")) << "a dry run wrote the file";
        const ToolOutcome sent = send({c.text});
        ASSERT_EQ(sent.exitCode, 0) << c.text << sent.err;
        EXPECT_EQ(drive.read("DOROZ\\node1.ra"), c.bytes) << c.text;
        fs::remove(drive.hostPath("DOROZ\\node1.ra"));
    }
}

TEST_F(TarnhostSend, TextThatCannotBeSentIsRefusedWithItsPositionAndNothingIsWritten) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"price: 5 €", "the message, line 1, character 10: U+20AC '€' is not in code page 437"},
        // send's own form for the control, not a TOML escape.
        {"ok\nbell •", "the message, line 2, character 6: '•' is the PC's picture of the control byte 0x07, which the "
                       "caller's terminal acts on instead of showing it; write {ctrl-g} if the control is meant"},
        {"a ♪", "line 1, character 3: '♪' is the PC's picture of the control byte 0x0D, which the caller's terminal "
               "acts on instead of showing it; write {ctrl-m}"},
        {"{ctrl-k}", "line 1, character 1: {ctrl-k}: write {prompt:69} or {prompt:68} for a prompt code"},
        {"{ctrl-x}", "line 1, character 1: {ctrl-x}: write {command:TEXT} for a command line"},
        {"{ctrl-j}", "line 1, character 1: {ctrl-j}: a line end is a new line of the text"},
        {"{ctrl-@}", "line 1, character 1: {ctrl-@} is no form; {ctrl-a} to {ctrl-z}"},
        {"raw \x0b]006", "the message, line 1, character 5: a raw control byte 11; write {prompt:69} or {prompt:68}"},
        {"raw \x18x|", "line 1, character 5: a raw control byte 24; write {command:TEXT}"},
        {"not \xff UTF-8", "line 1, character 5: byte \\xFF is not UTF-8"},
        {"{prompt:70}", "line 1, character 1: {prompt:70}: a prompt code shows prompt 69 or 68, no other"},
        {"x {bold}", "line 1, character 3: {bold} is no form; the forms are {prompt:69}, {prompt:68}, {ctrl-a}, {esc}, "
                     "{del}, {ctrl-LETTER}, {command:TEXT}, and {{ for a brace"},
        {"{command:a|b}", "a command line cannot hold '|', which ends it"},
        {"{command:}", "{command:} holds no command"},
        {"open {prompt:69\n}", "line 1, character 6: a { with no } on its line; write {{ for a brace"},
        // The plug-in reads 254 characters at a time; this prompt code would start in one read and end in the next.
        {std::string(251, 'x') + "{prompt:69}", "line 1, character 252: the plug-in reads a line 254 characters at a time"},
    };
    for (const Case& c : cases) {
        const ToolOutcome refused = send({c.text});
        EXPECT_EQ(refused.exitCode, kRefused) << c.text;
        EXPECT_EQ(refused.out, "") << c.text;
        EXPECT_EQ(refused.err.rfind("tarnhost send: the message, line ", 0), 0u) << refused.err;
        EXPECT_TRUE(contains(refused.err, c.message)) << c.text << "\n" << refused.err;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_FALSE(drive.exists("DOROZ\\node1.ra")) << c.text;
    }
    // A code that fits whole in the read before the cut is taken.
    const ToolOutcome fits = send({std::string(249, 'x') + "{prompt:69}"});
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
}

TEST_F(TarnhostSend, AMessageIsAppendedOnItsOwnLineAndNothingBeforeItIsLost) {
    // These 26 bytes lack a line end. The append is 10 bytes, 2 to end the old line, 6 for the
    // word and 2 for its own line end, which makes 36.
    drive.write("DOROZ\\node1.ra", "first message, no line end");
    const ToolOutcome sent = send({"second"});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out,
              "appended 10 bytes to C:\\DOROZ\\node1.ra (DOROZ), now 36 bytes (a line end first, which the file's last "
              "line lacked)\n");
    EXPECT_EQ(drive.read("DOROZ\\node1.ra"), "first message, no line end\r\nsecond\r\n");
    // The first call matches by DOS name and is true for node1.ra as well. The second asks the
    // host for the exact upper-case name, which exists only if send made a second file.
    EXPECT_FALSE(drive.exists("DOROZ\\NODE1.RA") && fs::exists(drive.root() / "DOROZ" / "NODE1.RA"))
        << "a second file beside the one the plug-in reads";
}

TEST_F(TarnhostSend, TheMessageComesFromAFileOrStandardInput) {
    drive.write("msg.txt", "{prompt:69}from a file\nline two\n");
    ASSERT_EQ(send({"--file", drive.hostPath("msg.txt").string()}).exitCode, 0);
    ToolRequest fromInput;
    fromInput.standardInput = drive.hostPath("msg.txt");
    ASSERT_EQ(send({"--node", "2", "--file", "-"}, fromInput).exitCode, 0);
    EXPECT_EQ(drive.read("DOROZ\\node1.ra"), "\x0b]006from a file\r\nline two\r\n");
    EXPECT_EQ(drive.read("DOROZ\\node2.ra"), "\x0b]006from a file\r\nline two\r\n");

    // A FIFO given as the file is refused at once, never waited on.
    ASSERT_EQ(::mkfifo(drive.hostPath("fifo").c_str(), 0600), 0);
    const ToolOutcome fifo = send({"--file", drive.hostPath("fifo").string()});
    EXPECT_EQ(fifo.exitCode, kRefused);
    EXPECT_FALSE(fifo.killedByWatchdog);
    // TEXT and --file together, or neither: a usage error.
    EXPECT_EQ(send({"--file", drive.hostPath("msg.txt").string(), "words"}).exitCode, kRefused);
    EXPECT_EQ(send({}).exitCode, kRefused);
}

// The node's directory as the settings give it: DOROZ, else TARNWICK, else none.
TEST_F(TarnhostSend, TheDirectoryIsDorozElseTarnwickAndOneTheTreeLacksIsRefused) {
    struct Case {
        const char* environment;
        int exitCode;
        const char* says;
    } cases[] = {
        {"TARNWICK = 'C:\\TARNWICK'\n", 0, "to C:\\TARNWICK\\node1.ra (TARNWICK), a new file"},
        {"", kRefused, "neither DOROZ nor TARNWICK is set"},
        {"DOROZ = 'C:\\DOROX'\n", kRefused, "DOROZ is C:\\DOROX, which is no directory of the tree"},
        {"DOROZ = 'D:\\DOROZ'\n", kRefused, "DOROZ is D:\\DOROZ, which is no directory of the tree"},
        {"DOROZ = 'C:\\DOROZ\\'\n", 0, "to C:\\DOROZ\\\\node1.ra (DOROZ)"},   // as the plug-in formats it
        {"DOROZ = 'C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHH'\n", kRefused,
         "the plug-in finds a node message file only in a directory of at most 70 characters"},
    };
    for (const Case& c : cases) {
        drive.write("tarnhost.toml", std::string("node = 1\n[environment]\n") + c.environment);
        const ToolOutcome sent = send({"hello"});
        EXPECT_EQ(sent.exitCode, c.exitCode) << c.environment << sent.err;
        EXPECT_TRUE(contains(sent.out + sent.err, c.says)) << c.environment << sent.out << sent.err;
    }
    EXPECT_EQ(drive.read("TARNWICK\\node1.ra"), "hello\r\n");
}

// Never through a link, a FIFO or a device; never into a file that is also
// another name, or read-only as DOS sees it. Each refused with exit 2, with
// nothing changed and without waiting.
TEST_F(TarnhostSend, TheNodeFileIsWrittenOnlyWhenItIsARegularFileOfItsOwn) {
    const fs::path node = drive.hostPath("DOROZ\\node1.ra");
    drive.write("kept-file", "kept\n");
    const TempDrive outside;
    outside.write("target", "kept\n");
    // Each make puts one entry at the node path, which must be free beforehand; the loop removes
    // it again at the end of each round.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"link out of the tree", [&] { fs::create_symlink(outside.hostPath("target"), node); }, "is a link out of the tree"},
        {"link inside the tree", [&] { fs::create_symlink(drive.hostPath("kept-file"), node); }, "is a symbolic link"},
        {"link to a device", [&] { fs::create_symlink("/dev/null", node); }, "is a link out of the tree"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0); }, "a link out of the tree, a broken link or a special file"},
        {"directory", [&] { fs::create_directory(node); }, "C:\\DOROZ\\node1.ra is a directory"},
        {"hard link", [&] { fs::create_hard_link(drive.hostPath("kept-file"), node); }, "has other hard links"},
        {"read-only", [&] {
             drive.write("DOROZ\\node1.ra", "kept\n");
             drive.setReadOnly("DOROZ\\node1.ra", true);
         }, "is read-only"},
    };
    for (const Case& c : cases) {
        c.make();
        const ToolOutcome sent = send({"hostile"});
        EXPECT_EQ(sent.exitCode, kRefused) << c.what << sent.out;
        EXPECT_FALSE(sent.killedByWatchdog) << c.what;
        EXPECT_TRUE(contains(sent.err, c.says)) << c.what << ": " << sent.err;
        EXPECT_EQ(drive.read("kept-file"), "kept\n") << c.what;
        EXPECT_EQ(outside.read("target"), "kept\n") << c.what;
        // symlink_status doesn't follow links, so this reads the node only for the hard link and
        // read-only cases. Reading the FIFO would block, and the link targets are covered by the
        // two checks above.
        if (fs::is_regular_file(fs::symlink_status(node))) EXPECT_EQ(drive.read("DOROZ\\node1.ra"), "kept\n") << c.what;
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing.
        fs::remove(node, ec);
    }
    // A DOROZ that is a link out of the tree is no directory of it.
    fs::remove(outside.hostPath("target"));
    // fs::remove takes a directory only when it is empty, which the loop's clean-up ensures. The
    // outside directory was emptied just before, so any entry found there at the end would have
    // come through the link.
    fs::remove(drive.hostPath("DOROZ"));
    fs::create_directory_symlink(outside.root(), drive.hostPath("DOROZ"));
    const ToolOutcome linked = send({"hostile"});
    EXPECT_EQ(linked.exitCode, kRefused);
    EXPECT_TRUE(contains(linked.err, "DOROZ is C:\\DOROZ, which is no directory of the tree")) << linked.err;
    EXPECT_TRUE(fs::is_empty(outside.root()));
}

// Another writer holding the lock keeps the message out until it lets go: its
// own text comes first, whole.
TEST_F(TarnhostSend, TheAppendWaitsForAnotherWritersLock) {
    // The file must exist first, as the open below has no O_CREAT.
    drive.write("DOROZ\\node1.ra", "");
    const fs::path node = drive.hostPath("DOROZ\\node1.ra");
    const int fd = ::open(node.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // Zeroed start and length mean the whole file, however far it grows, and open file description
    // locks require l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to this descriptor's open file description, so it conflicts with a lock the
    // tool takes on its own.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    ToolOutcome sent;
    // send returns only when the tool has ended, and the tool waits for the lock held here, so
    // calling it on this thread would leave nobody to release the lock.
    std::thread sender([&] { sent = send({"from send"}); });
    // Gives the tool time to start and reach the lock. Had it not waited, its text would come
    // first and the final comparison would fail.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string other = "the other writer's message\r\n";
    ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &lock);
    // The thread writes sent by reference, so it may be read only after the join.
    sender.join();
    ::close(fd);
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(drive.read("DOROZ\\node1.ra"), other + "from send\r\n");
}

// A reader's lock keeps the writer out as another writer's does: send asks for
// the whole file exclusively, which no shared lock of another process allows.
// Held for longer than send waits, nothing is written.
TEST_F(TarnhostSend, AnotherProcesssReadLockKeepsTheAppendOut) {
    const std::string waiting = "the message waiting\r\n";
    drive.write("DOROZ\\node1.ra", waiting);
    const fs::path node = drive.hostPath("DOROZ\\node1.ra");
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::close(locked[0]);
        ::close(release[1]);
        const int fd = ::open(node.c_str(), O_RDONLY);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!::write(locked[1], &ok, 1);
        char done = 0;
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    char ok = 0;
    ASSERT_EQ(::read(locked[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y') << "the reader could not lock the file";
    const ToolOutcome sent = send({"from send"});
    ::close(release[1]);
    int status = 0;
    ::waitpid(reader, &status, 0);
    ::close(locked[0]);
    EXPECT_EQ(sent.exitCode, kFailed) << sent.err;
    EXPECT_TRUE(contains(sent.err, "stayed locked by another writer")) << sent.err;
    EXPECT_EQ(drive.read("DOROZ\\node1.ra"), waiting);
}

// A disk that fills during the append leaves the waiting message exactly as it
// was, not with part of the new one after it (which the next caller would see
// while its sender, told it failed, sends it again). On a small file system of
// the test's own, in a mount namespace of its own (as root).
TEST_F(TarnhostSend, ADiskTooFullForTheMessageLeavesTheFileAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs in a mount namespace of its own";
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -m cannot make a mount namespace here (no CAP_SYS_ADMIN?), so no small tmpfs";
    const std::string waiting = "the message waiting\r\n";
    std::string big;
    while (big.size() < 360000) big += "a line of the message that does not fit on the small disk\n";
    TempDrive outside;
    outside.write("big.txt", big);
    const fs::path messages = drive.hostPath("DOROZ");
    const fs::path kept = drive.hostPath("TARNWICK") / "kept.ra";
    // The tmpfs is mounted over DOROZ inside the namespace only, gone when the
    // namespace's last process ends; the node file is copied out for the test.
    const std::string script =
        "set -e; d=\"$1\"; mount -t tmpfs -o size=256k tmpfs \"$d\"; "
        "printf 'the message waiting\\r\\n' > \"$d/node1.ra\"; "
        "set +e; \"$2\" send --bbs \"$3\" --file \"$4\" > \"$5.out\" 2> \"$5.err\"; echo $? > \"$5.code\"; "
        "cp \"$d/node1.ra\" \"$5\"";
    const ToolOutcome run = tarn::test::runTool(ToolRequest{
        "/usr/bin/unshare",
        {"-m", "sh", "-c", script, "sh", messages.string(), tarn::test::tarnhostPath().string(), drive.root().string(),
         outside.hostPath("big.txt").string(), kept.string()}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream codeFile(kept.string() + ".code");
    int code = -1;
    codeFile >> code;
    std::ifstream errFile(kept.string() + ".err");
    const std::string err((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, kFailed) << err;
    EXPECT_TRUE(contains(err, "nothing was written") || contains(err, "the file is as it was")) << err;
    std::ifstream keptFile(kept, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(keptFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after.size(), waiting.size());
    EXPECT_EQ(after, waiting);
    // Outside the namespace DOROZ is the tree's own directory, untouched.
    EXPECT_FALSE(fs::exists(messages / "node1.ra"));
}

// --nodes and --all write one message into each node's file, after finding
// every node's file first; --all takes the settings file's node count.
TEST_F(TarnhostSend, SeveralNodesOrAllGetTheMessageEachInItsOwnFile) {
    const ToolOutcome some = send({"--nodes", "3,1-2", "hello"});
    ASSERT_EQ(some.exitCode, 0) << some.err;
    EXPECT_EQ(some.out,
              "appended 7 bytes to C:\\DOROZ\\node1.ra (DOROZ), a new file\n"
              "appended 7 bytes to C:\\DOROZ\\node2.ra (DOROZ), a new file\n"
              "appended 7 bytes to C:\\DOROZ\\node3.ra (DOROZ), a new file\n");
    for (const char* name : {"DOROZ\\node1.ra", "DOROZ\\node2.ra", "DOROZ\\node3.ra"}) EXPECT_EQ(drive.read(name), "hello\r\n");
    EXPECT_FALSE(drive.exists("DOROZ\\node4.ra"));

    const ToolOutcome noCount = send({"--all", "x"});
    EXPECT_EQ(noCount.exitCode, kRefused);
    EXPECT_TRUE(contains(noCount.err, "--all: the tree's tarnhost.toml does not say how many nodes the board has; add nodes = N"))
        << noCount.err;
    drive.write("tarnhost.toml", std::string("nodes = 4\n") + kSettings);
    const ToolOutcome all = send({"--all", "again"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 4) << all.out;
    EXPECT_EQ(drive.read("DOROZ\\node3.ra"), "hello\r\nagain\r\n");
    EXPECT_EQ(drive.read("DOROZ\\node4.ra"), "again\r\n");

    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--nodes", "3-1", "x"}, "--nodes 3-1: 3-1 runs backwards"},
        {{"--nodes", "1,,2", "x"}, "--nodes 1,,2: \"\" is no node number"},
        {{"--nodes", "0-2", "x"}, "node 0 is out of range (1 to 9999)"},
        {{"--nodes", "10000", "x"}, "\"10000\" is no node number"},
        {{"--nodes", "1", "--node", "2", "x"}, "excludes"},
        {{"--all", "--nodes", "1", "x"}, "excludes"},
    };
    for (const Case& c : cases) {
        const ToolOutcome refused = send(c.args);
        EXPECT_EQ(refused.exitCode, kRefused) << c.says;
        EXPECT_TRUE(contains(refused.err, c.says)) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(drive.read("DOROZ\\node4.ra"), "again\r\n") << "a refused command wrote";
}

// --from puts the host's own first line before the message: prompt 69, then
// who and when; the plug-in shows it as the host's messages look.
TEST_F(TarnhostSend, FromWritesTheHostsFirstLineBeforeTheMessage) {
    namespace ex = tarn::test::examplebbs;
    for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
        drive.write(std::string("LANG\\") + name, ex::readAll(ex::builtLanguage() / name));
    const ToolOutcome sent = send({"--from", "the sysop {Mira}", "Backup at 23:30."});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const std::string bytes = drive.read("DOROZ\\node1.ra");
    const std::regex written("\x0b\\]006from the sysop \\{Mira\\} at [0-2][0-9]:[0-5][0-9]:\r\nBackup at 23:30\\.\r\n");
    EXPECT_TRUE(std::regex_match(bytes, written)) << bytes;
    for (const char* build : {"native", "image"}) {
        const ToolOutcome run = tarnhost({"run", "--bbs", drive.root().string(), "--copy", "--build", build, "--keys",
                                          " \\r", "--show", "screen"});
        ASSERT_EQ(run.exitCode, 0) << build << run.err;
        EXPECT_TRUE(contains(run.out, "Message from another node, from the sysop {Mira} at ")) << build << run.out;
        EXPECT_TRUE(contains(run.out, "Backup at 23:30.")) << build << run.out;
    }
}

// --raw appends a file's bytes as they are, ANSI codes, code page 437 and
// prompt codes alike; only a NUL and a code the plug-in's reads would cut in
// two are refused, with the byte and where it is.
TEST_F(TarnhostSend, RawAppendsTheBytesAsTheyAreAndRefusesOnlyWhatThePluginWouldMisread) {
    namespace ex = tarn::test::examplebbs;
    const std::string ansi = ex::readAll(ex::sourceExample() / "TXT" / "BULLETIN.ANS");
    drive.write("news.ans", ansi);
    const ToolOutcome sent = send({"--raw", "--file", drive.hostPath("news.ans").string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(drive.read("DOROZ\\node1.ra"), ansi);
    fs::remove(drive.hostPath("DOROZ\\node1.ra"));

    struct Case {
        std::string bytes;
        const char* says;
    } cases[] = {
        {std::string("ab\r\nc\0d\r\n", 9), "byte 0x00 at offset 5 (line 2, character 2): a NUL, where the plug-in's line would end"},
        {std::string(252, 'x') + "\x0b]006\r\n", "byte 0x0B at offset 252 (line 1, character 253) starts a prompt code that "
                                                 "the plug-in's reads of 254 characters cut in two"},
        {std::string(250, 'x') + "\x18RATIO|\r\n", "byte 0x18 at offset 250 (line 1, character 251) starts a command line"},
        {"", "the file is empty"},
    };
    for (const Case& c : cases) {
        drive.write("bad.txt", c.bytes);
        const ToolOutcome refused = send({"--raw", "--file", drive.hostPath("bad.txt").string()});
        EXPECT_EQ(refused.exitCode, kRefused) << c.says;
        EXPECT_TRUE(contains(refused.err, c.says)) << refused.err;
        EXPECT_FALSE(drive.exists("DOROZ\\node1.ra")) << c.says;
    }
    // Codes that fit whole in a read, and control bytes the text forms refuse, pass as they are.
    const std::string fits = std::string(249, 'x') + "\x0b]006\r\n\x01\x18RATIO *N|\r\n";
    drive.write("fits.txt", fits);
    ASSERT_EQ(send({"--raw", "--file", drive.hostPath("fits.txt").string()}).exitCode, 0);
    EXPECT_EQ(drive.read("DOROZ\\node1.ra"), fits);
    EXPECT_EQ(send({"--raw", "text"}).exitCode, kRefused) << "--raw without --file";
}

// A new file is named as the plug-in and the reports name it (node1.ra); one
// already there in another case is appended to, not joined by a second.
TEST_F(TarnhostSend, TheFileIsNamedAsTheReportsNameIt) {
    ASSERT_EQ(send({"one"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(drive.root() / "DOROZ" / "node1.ra"));
    drive.write("DOROZ\\NODE2.RA", "waiting\r\n");
    const ToolOutcome sent = send({"--node", "2", "two"});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(drive.read("DOROZ\\NODE2.RA"), "waiting\r\ntwo\r\n");
    EXPECT_FALSE(fs::exists(drive.root() / "DOROZ" / "node2.ra"));
}

}  // namespace
