// `tarnhost run` as a sysop uses it: the built executable on the bundled
// example and on trees of the test's own, on both builds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/session/Session.h"
#include "tests/session/job_fixture.h"
#include "tests/support/PseudoTerminal.h"

namespace jobtest {
namespace {

namespace fs = std::filesystem;

constexpr int kSetupFailed = 2;

fs::path tarnhost() { return tarn::PluginPaths::product().image.parent_path().parent_path() / "tools" / "tarnhost"; }
fs::path sourceExample() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "bbs"; }

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Outcome {
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
};

enum class Input { Nothing, Inherited };

// Runs tarnhost with the arguments, standard input from /dev/null or this
// process's own.
Outcome runTarnhost(const std::vector<std::string>& args, Input input = Input::Nothing) {
    const TempDrive scratch;
    std::string command = quoted(tarnhost().string());
    for (const std::string& a : args) command += " " + quoted(a);
    if (input == Input::Nothing) command += " </dev/null";
    command += " >" + quoted(scratch.hostPath("out").string()) + " 2>" + quoted(scratch.hostPath("err").string());
    const int status = std::system(command.c_str());
    Outcome o;
    o.signalled = WIFSIGNALED(status);
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    o.out = readAll(scratch.hostPath("out"));
    o.err = readAll(scratch.hostPath("err"));
    return o;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the two builds must print alike: all but the heading naming the build
// and the heap calls, which only the native build makes.
std::vector<std::string> comparable(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(out)) {
        if (startsWith(line, "--- call log (") || startsWith(line, "[heap] ")) continue;
        lines.push_back(line);
    }
    return lines;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class JobRunCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(tarnhost())) GTEST_FAIL() << "tarnhost is not built at " << tarnhost();
    }
};

TEST_F(JobRunCommand, DeliversTheBundledExampleAlikeOnBothBuildsAndLeavesTheSourcesAlone) {
    const std::string pristine = readAll(sourceExample() / "pristine" / "node1.ra");
    ASSERT_FALSE(pristine.empty());
    ASSERT_EQ(readAll(sourceExample() / "DOROZ" / "node1.ra"), pristine);
    const Outcome image = runTarnhost({"run", "--trace=all", "--show", "screen"});
    const Outcome native = runTarnhost({"run", "--build", "native", "--trace=all", "--show", "screen"});
    ASSERT_EQ(image.exitCode, 0) << image.err;
    ASSERT_EQ(native.exitCode, 0) << native.err;
    EXPECT_EQ(comparable(native.out), comparable(image.out));

    const std::vector<std::string> lines = linesOf(image.out);
    ASSERT_GE(lines.size(), 4u);
    // The prompt code's prompt and the follow-up prompt, the message, the
    // closing prompt with the bulletin it shows, the press-Enter prompt.
    EXPECT_EQ(lines[0], "Message from another node, from node 2 (Mira, the sysop) at 21:04:");
    EXPECT_EQ(lines[1], "───────────────────── Space to read on ───");
    EXPECT_EQ(lines[3], "  The nightly backup starts at 23:30.");
    EXPECT_TRUE(contains(image.out, "\n═══ End of your node messages ═══\n"));
    EXPECT_TRUE(contains(image.out, "║     T H E   E X A M P L E   B B S  ·  B U L L E T I N      ║\n"));
    EXPECT_TRUE(contains(image.out, "\nPress [Enter] to continue\n"));
    // In the prompts' colours, the bulletin's ANSI variant for an ANSI caller,
    // the space bar for the follow-up prompt and Enter at the end.
    EXPECT_TRUE(contains(image.out, "\nsetcolor_user(0x0a)\n"));
    EXPECT_TRUE(contains(image.out, "\nfopen(\"C:\\\\TXT\\\\BULLETIN.ANS\", \"rb\") = FILE#"));
    EXPECT_TRUE(contains(image.out, "\nwait_key_in(\" \") = ' '\n"));
    EXPECT_TRUE(contains(image.out, "\nwait_key_in(\"\\r\") = '\\r'\n"));
    EXPECT_TRUE(contains(image.out, "--- call log (image) ---\ngetenv(\"DOROZ\")"));
    EXPECT_TRUE(contains(image.out, "printf_user(\"\\x1b[2J\") = 4\nfgets("));
    EXPECT_TRUE(contains(image.out, "unlink(\"C:\\\\DOROZ\\\\NODE1.RA\") = 0"));
    EXPECT_TRUE(contains(image.out, "node message file C:\\DOROZ\\node1.ra (DOROZ): delivered and deleted (" +
                                        std::to_string(pristine.size()) + " bytes)"));
    EXPECT_TRUE(contains(image.out, "\nkeyboard buffer: Enter (0x000d)\n"));
    // The summary a sysop reads: the text sent joined, the helpers left out,
    // the files and keys kept; alike on both builds.
    const Outcome summary = runTarnhost({"run", "--trace", "--show", "none"});
    const Outcome nativeSummary = runTarnhost({"run", "--build", "native", "--trace", "--show", "none"});
    EXPECT_TRUE(contains(summary.out, "--- call log (image), summed up; --trace=all for every call ---\n")) << summary.out;
    EXPECT_TRUE(contains(summary.out, "\nputc_user x 25: \"Message from another node\"\n")) << summary.out;
    EXPECT_TRUE(contains(summary.out, "\nfopen(\"C:\\\\TXT\\\\BULLETIN.ANS\", \"rb\") = FILE#")) << summary.out;
    EXPECT_TRUE(contains(summary.out, "\nwait_key_in(\" \") = ' '\n")) << summary.out;
    EXPECT_FALSE(contains(summary.out, "strlen(")) << summary.out;
    EXPECT_FALSE(contains(summary.out, "\nputc_user('")) << summary.out;
    EXPECT_EQ(comparable(nativeSummary.out), comparable(summary.out));
    // Both runs worked on copies.
    EXPECT_EQ(readAll(sourceExample() / "DOROZ" / "node1.ra"), pristine);
}

// A display file of 1.5 KB in the summary: one line for its reads and what it
// sent, not a line a character, with the calls that matter around it (the keys
// waited for at its more prompts) kept; alike on both builds.
TEST_F(JobRunCommand, TheTraceSumsUpADisplayFileInOneLine) {
    TempDrive tree;
    tree.write("tarnhost.toml", readAll(sourceExample() / "tarnhost.toml") + "");
    for (const char* dir : {"DOROZ", "TARNWICK", "TXT"})
        for (const fs::directory_entry& e : fs::directory_iterator(sourceExample() / dir))
            tree.write(std::string(dir) + "\\" + e.path().filename().string(), readAll(e.path()));
    const fs::path language = tarnhost().parent_path().parent_path() / "examples" / "bbs" / "LANG";
    for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
        tree.write(std::string("LANG\\") + name, readAll(language / name));
    std::string news;
    for (int line = 1; news.size() < 1500; ++line)
        news += "\x1b[1;3" + std::to_string(line % 7 + 1) + "mLine " + std::to_string(line) + " of the news.\r\n";
    tree.write("TXT\\BULLETIN.ANS", news);
    // A more prompt on the way, where Enter goes on.
    const std::vector<std::string> args{"run", "--bbs", tree.root().string(), "--copy", "--show", "none", "--trace",
                                        "--keys", " \\r\\r\\r\\r"};
    const Outcome image = runTarnhost(args);
    std::vector<std::string> nativeArgs = args;
    nativeArgs.insert(nativeArgs.begin() + 1, {"--build", "native"});
    const Outcome native = runTarnhost(nativeArgs);
    ASSERT_EQ(image.exitCode, 0) << image.err;
    const std::string size = std::to_string(news.size() / 1000) + "," + std::to_string(news.size() % 1000 + 1000).substr(1);
    const std::string line = "\ndisplay file C:\\TXT\\BULLETIN.ANS: " + size + " bytes read, ";
    EXPECT_TRUE(contains(image.out, line)) << image.out;
    EXPECT_TRUE(contains(image.out, ", 1 wait for a key (shown above)\nfclose(FILE#")) << image.out;
    EXPECT_TRUE(contains(image.out, "\nwait_key_in(")) << image.out;
    EXPECT_FALSE(contains(image.out, "fgetc(FILE#")) << image.out;
    EXPECT_LT(std::count(image.out.begin(), image.out.end(), '\n'), 150) << image.out;
    EXPECT_EQ(comparable(native.out), comparable(image.out));
}

TEST_F(JobRunCommand, TheBundledExampleFallsBackToTarnwickForNode2) {
    const Outcome o = runTarnhost({"run", "--node", "2", "--show", "screen"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(linesOf(o.out).at(0), " Private message  for you, left by the nightly maintenance:");
    // Its command line reaches the host, and no closing prompt follows it.
    EXPECT_TRUE(contains(o.out, "\nhost menu function 7: \"RATIO *# *X\"\n")) << o.out;
    EXPECT_FALSE(contains(o.out, "Press [Enter]")) << o.out;
    EXPECT_TRUE(contains(o.out, "node message file C:\\DOROZ\\node2.ra (DOROZ): not there\n"));
    EXPECT_TRUE(contains(o.out, "node message file C:\\TARNWICK\\node2.ra (TARNWICK): delivered and deleted"));
    EXPECT_EQ(readAll(sourceExample() / "TARNWICK" / "node2.ra"), readAll(sourceExample() / "pristine" / "node2.ra"));
}

TEST_F(JobRunCommand, FiguresOfTheImagesStackAndHeap) {
    const Outcome o = runTarnhost({"run", "--figures", "--show", "none"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string mark = "image stack used: ";
    const std::size_t at = o.out.find(mark);
    ASSERT_NE(at, std::string::npos) << o.out;
    // The job's own line buffer alone takes 256 bytes of it.
    EXPECT_GT(std::stoul(o.out.substr(at + mark.size())), 256u);
    EXPECT_TRUE(contains(o.out, " bytes; image heap used: ")) << o.out;
    // Whatever the run took from the host, it gave back.
    EXPECT_TRUE(contains(o.out, "\nhost heap left allocated: 0 bytes\n")) << o.out;
    const Outcome native = runTarnhost({"run", "--figures", "--show", "none", "--build", "native"});
    ASSERT_EQ(native.exitCode, 0) << native.err;
    EXPECT_FALSE(contains(native.out, mark));
    EXPECT_TRUE(contains(native.out, "\nhost heap left allocated: 0 bytes\n")) << native.out;
}

// A tree of the test's own with one node message for node 1 (and one for 2).
class OwnTree {
public:
    OwnTree() {
        drive_.write("tarnhost.toml",
                     "node = 1\n[environment]\nDOROZ = 'C:\\DOROZ'\nTARNWICK = 'C:\\TARNWICK'\n"
                     "[bios]\nkeyboard_buffer = [0x1E61]\n[caller]\nkeys = '\\r'\n");
        drive_.makeDirectory("TARNWICK");
        drive_.write(kDorozFile, "Box \xb0\xb1\xb2 drawn\r\n");
        drive_.write("DOROZ\\NODE2.RA", "for two\r\n");
    }
    std::string root() const { return drive_.root().string(); }
    const TempDrive& drive() const { return drive_; }

private:
    TempDrive drive_;
};

TEST_F(JobRunCommand, RunsOnAGivenTreeInPlaceOrOnACopy) {
    const OwnTree tree;
    const Outcome copied = runTarnhost({"run", "--bbs", tree.root(), "--copy", "--show", "screen"});
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_TRUE(tree.drive().exists(kDorozFile));
    EXPECT_EQ(linesOf(copied.out).at(0), "Box ░▒▓ drawn");
    EXPECT_TRUE(contains(copied.out, "keyboard buffer: 'a' (0x1e61), Enter (0x000d) (before the run: 'a' (0x1e61))"));

    const Outcome inPlace = runTarnhost({"run", "--bbs", tree.root(), "--build", "native", "--show", "none"});
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_FALSE(tree.drive().exists(kDorozFile));
    EXPECT_TRUE(tree.drive().exists("DOROZ\\NODE2.RA"));
    EXPECT_TRUE(startsWith(inPlace.out, "node message file C:\\DOROZ\\node1.ra (DOROZ): delivered and deleted"))
        << inPlace.out;

    // Now nothing is waiting for node 1; node 2 still has its message.
    const Outcome again = runTarnhost({"run", "--bbs", tree.root(), "--show", "none"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "(DOROZ): not there\n"));
    EXPECT_TRUE(contains(again.out, "(TARNWICK): not there\n"));
    EXPECT_TRUE(contains(again.out, "keyboard buffer: 'a' (0x1e61) (before the run"));
    const Outcome node2 = runTarnhost({"run", "--bbs", tree.root(), "--node", "2", "--show", "screen"});
    ASSERT_EQ(node2.exitCode, 0) << node2.err;
    EXPECT_EQ(linesOf(node2.out).at(0), "for two");
    EXPECT_FALSE(tree.drive().exists("DOROZ\\NODE2.RA"));
}

TEST_F(JobRunCommand, RawOutputIsTheBytesSentWithThePcCharactersInUtf8) {
    const OwnTree tree;
    const Outcome raw = runTarnhost({"run", "--bbs", tree.root(), "--copy", "--show", "raw"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    // The caller's screen as it started (blank, cursor at the top left), then
    // what the caller's line carried: ESC[2J homes the cursor on the caller's
    // terminal, and the message's line end went out as CR LF.
    EXPECT_TRUE(startsWith(raw.out, "\x1b[2J\x1b[1;1H\x1b[2J\x1b[HBox ░▒▓ drawn\r\n\x1b[0m\n")) << raw.out;
    // Nothing sent, nothing shown.
    const Outcome nothing = runTarnhost({"run", "--bbs", tree.root(), "--copy", "--show", "raw", "--node", "3"});
    ASSERT_EQ(nothing.exitCode, 0) << nothing.err;
    EXPECT_TRUE(startsWith(nothing.out, "node message file C:\\DOROZ\\node3.ra (DOROZ): not there\n")) << nothing.out;
}

TEST_F(JobRunCommand, OnATerminalTheCallerTypesAndSeesTheOutputOnce) {
    const OwnTree tree;
    tarn::test::PseudoTerminal pty;
    Outcome o;
    {
        tarn::test::StandardInputFrom input(pty.terminal());
        // The caller presses Enter at the press-Enter prompt, once tarnhost
        // reads the terminal key by key; if it never does, the caller hangs up.
        std::thread caller([&pty] {
            if (pty.waitForRawMode()) pty.type("\r");
            else pty.hangUp();
        });
        o = runTarnhost({"run", "--bbs", tree.root(), "--copy", "--show", "raw"}, Input::Inherited);
        caller.join();
    }
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // Shown as it was sent, and not again after the run.
    EXPECT_TRUE(startsWith(o.out, "\x1b[2J\x1b[1;1H\x1b[2J\x1b[HBox ░▒▓ drawn\r\n\x1b[0m\nnode message file")) << o.out;
}

struct BadSetup {
    const char* name;
    const char* settings;            // null: no settings file at all
    std::vector<std::string> extra;  // more arguments
    const char* message;             // part of what tarnhost says
};

TEST_F(JobRunCommand, BadTreesSettingsAndOptionsGiveAClearMessage) {
    const BadSetup cases[] = {
        {"no settings file", nullptr, {}, "no settings file"},
        {"not TOML", "node = = 1\n", {}, "tarnhost.toml:1:"},
        {"unknown setting", "colour = 1\n", {}, "unknown setting colour"},
        {"a setting misspelt", "[user]\nlangauge = 'GERMAN'\n", {}, "unknown setting user.langauge (did you mean user.language?)"},
        {"a backslash in double quotes", "[environment]\nDOROZ = \"C:\\MSGS\"\n", {},
         "unknown escape sequence '\\M' (in a \"double-quoted\" TOML string a backslash starts an escape: write the text "
         "in single quotes, as 'C:\\MSGS' or '\\hY', or each backslash as \\\\)"},
        {"node out of range", "node = 0\n", {}, "node must be from 1 to 32767"},
        {"node not a number", "node = 'one'\n", {}, "node must be a whole number"},
        {"environment not a string", "[environment]\nDOROZ = 5\n", {}, "environment.DOROZ must be a string"},
        {"directory number", "[directories]\n12 = 'C:\\X'\n", {}, "numbered 0 to 11"},
        {"directory too long", "[directories]\n3 = 'C:\\XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX'\n", {},
         "holds 60"},
        {"unknown flag", "[user]\nflags = ['colour']\n", {}, "unknown user flag \"colour\""},
        {"language too long", "[user]\nlanguage = 'ENGLISHPLUS1'\n", {}, "at most 10 characters"},
        {"too many waiting keys", "[bios]\nkeyboard_buffer = [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]\n", {},
         "at most 15 keys"},
        {"bad key escape", "node = 1\n", {"--keys", "y\\q"}, "unknown escape \\q"},
        {"missing image", "node = 1\n", {"--image", "/nonexistent/NODEMSG.EXE"}, "no plug-in at /nonexistent"},
    };
    for (const BadSetup& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive tree;
        if (c.settings != nullptr) tree.write("tarnhost.toml", c.settings);
        std::vector<std::string> args = {"run", "--bbs", tree.root().string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome o = runTarnhost(args);
        EXPECT_FALSE(o.signalled);
        EXPECT_EQ(o.exitCode, kSetupFailed);
        EXPECT_TRUE(startsWith(o.err, "tarnhost run: ")) << o.err;
        EXPECT_TRUE(contains(o.err, c.message)) << o.err;
        EXPECT_EQ(o.out, "");
    }
    const Outcome missing = runTarnhost({"run", "--bbs", "/nonexistent/bbs"});
    EXPECT_EQ(missing.exitCode, kSetupFailed);
    EXPECT_TRUE(contains(missing.err, "no BBS tree at /nonexistent/bbs")) << missing.err;
}

TEST_F(JobRunCommand, ARunThatFailsSaysWhyAfterWhatItSaw) {
    const OwnTree tree;
    TempDrive junk;
    junk.write("JUNK.EXE", "not an MZ file");
    const Outcome o = runTarnhost({"run", "--bbs", tree.root(), "--image", junk.hostPath("JUNK.EXE").string()});
    EXPECT_FALSE(o.signalled);
    // A file that is no image is bad input, not a run that failed.
    EXPECT_EQ(o.exitCode, kSetupFailed);
    EXPECT_TRUE(contains(o.err, "tarnhost run: the run failed: loading the plug-in")) << o.err;
    // Nothing ran, so the message is still there, and the report says so.
    EXPECT_TRUE(tree.drive().exists(kDorozFile));
    EXPECT_TRUE(contains(o.out, "(DOROZ): still there")) << o.out;
    // The bad image is said before the report's lines, where a sysop reading
    // from the top sees it first.
    const TempDrive scratch;
    const std::string command = quoted(tarnhost().string()) + " run --bbs " + quoted(tree.root()) + " --image " +
                                quoted(junk.hostPath("JUNK.EXE").string()) + " </dev/null >" +
                                quoted(scratch.hostPath("both").string()) + " 2>&1";
    ASSERT_NE(std::system(command.c_str()), -1);
    const std::string both = readAll(scratch.hostPath("both"));
    EXPECT_LT(both.find("tarnhost run: the run failed: loading the plug-in"), both.find("node message file")) << both;
}

}  // namespace
}  // namespace jobtest
