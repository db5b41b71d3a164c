// tarnhost as a hostile but realistic user meets it: huge, special and linked
// files in the BBS tree, bad options, runaway images, signals. Every case runs
// the built executable, on both builds where the plug-in runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <csignal>
#include <cstring>

#include <fstream>
#include <functional>
#include <iterator>

#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using tarn::test::TempDrive;
using tarn::test::ToolOutcome;
using tarn::test::ToolRequest;

constexpr const char* kBuilds[] = {"native", "image"};
constexpr const char* kSettings = "node = 1\n[environment]\nDOROZ = 'C:\\DOROZ'\n";
constexpr int kSetupFailed = 2;
constexpr const char* kMessage = "a message for node one\r\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A small MZ file: a 32-byte header, one relocation, a 16-byte load module.
std::string mzFile(std::uint16_t relocationOffset, std::uint16_t minAlloc) {
    std::string file(48, '\0');
    const auto word = [&](std::size_t at, std::uint16_t v) {
        file[at] = static_cast<char>(v & 0xFF);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    file[0] = 'M', file[1] = 'Z';
    word(0x02, 48);                // bytes in the last (only) page
    word(0x04, 1);                 // pages
    word(0x06, 1);                 // relocations
    word(0x08, 2);                 // header paragraphs
    word(0x0A, minAlloc);          // paragraphs needed beyond the load module
    word(0x0C, 0xFFFF);
    word(0x18, 0x1C);              // the relocation table
    word(0x1C, relocationOffset);  // offset, segment 0
    file[32] = '\xF4';            // HLT
    return file;
}

ToolOutcome tarnhost(std::vector<std::string> args, ToolRequest request = {}) {
    request.program = tarn::test::tarnhostPath();
    request.args = std::move(args);
    return tarn::test::runTool(request);
}

// A tree with a settings file that points DOROZ at C:\DOROZ.
class Tree {
public:
    Tree() {
        drive_.write("tarnhost.toml", kSettings);
        drive_.makeDirectory("DOROZ");
    }
    const TempDrive& drive() const { return drive_; }
    std::string root() const { return drive_.root().string(); }
    fs::path path(const std::string& relative) const { return drive_.hostPath(relative); }

private:
    TempDrive drive_;
};

std::vector<std::string> runArgs(const Tree& tree, const char* build, std::vector<std::string> more = {},
                                 const char* show = "none") {
    // The caller answers the press-Enter prompt that ends a delivery.
    std::vector<std::string> args{"run", "--bbs", tree.root(), "--build", build, "--show", show, "--keys", "\\r"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif

class TarnhostSafety : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(tarn::test::tarnhostPath())) GTEST_FAIL() << "tarnhost is not built";
    }
};

// The call log costs far more than the message itself; without --trace nobody
// reads it, so a long message must not make the run's memory grow with it.
TEST_F(TarnhostSafety, ALongMessageWithoutTraceKeepsMemorySmall) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak says nothing here";
#endif
    constexpr std::size_t kMessageBytes = 1 << 20;
    constexpr long kMemoryBoundKiB = 80 * 1024;   // the kept log took about 160 MiB for this message
    const std::string line = "a line of a long node message, sent to the caller byte by byte\r\n";
    std::string message;
    while (message.size() < kMessageBytes) message += line;
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const Tree tree;
        tree.drive().write("DOROZ\\node1.ra", message);
        const ToolOutcome o = tarnhost(runArgs(tree, build));
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(contains(o.out, "delivered and deleted (" + std::to_string(message.size()) + " bytes)")) << o.out;
        // Under ASan freed memory waits in quarantine and every byte has its shadow:
        // the bound means nothing there.
        if (!kAddressSanitized) EXPECT_LT(o.peakMemoryKiB, kMemoryBoundKiB);
    }
}

// show and profile learn what they report (the variant opened, the calls by
// service) as the calls happen, so a display file whose AVATAR repeat codes
// make a hundred times its size in output keeps memory flat; a kept call log
// took about 9 KiB of memory a byte of such a file (2.2 GB for 256 KiB).
TEST_F(TarnhostSafety, ShowAndProfileKeepMemoryFlatOnRepeatCodes) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak says nothing here";
#endif
    constexpr long kMemoryBoundKiB = 96 * 1024;
    // ^Y 'X' 255: 255 X's from three bytes. The emulator takes about 40 s a
    // 100 KiB of it, so the image runs a smaller file (the kept log still took
    // about 140 MB for it).
    const auto repeats = [](std::size_t bytes) {
        std::string file;
        while (file.size() + 3 <= bytes) file += "\x19X\xff";
        return file;
    };
    const Tree tree;
    tree.drive().write("LARGE.AVT", repeats(256 * 1024 - 1));
    tree.drive().write("SMALL.AVT", repeats(16 * 1024));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* expected;
    };
    const std::string large = tree.path("LARGE.AVT").string();
    const std::string small = tree.path("SMALL.AVT").string();
    const Case cases[] = {
        {"show, native", {"show", large, "--avatar", "--show", "none", "--build", "native"},
         "variant shown: .AVT ("},
        {"show, image", {"show", small, "--avatar", "--show", "none", "--build", "image"}, "variant shown: .AVT ("},
        {"profile", {"profile", small}, "displayed bytes: 16383;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRequest request;
        request.watchdogSeconds = 300;
        const ToolOutcome o = tarnhost(c.args, request);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(contains(o.out, c.expected)) << o.out;
        EXPECT_LT(o.peakMemoryKiB, kMemoryBoundKiB);
    }
}

// A name or text from the sysop's files that holds terminal codes (a title
// set, a screen clear) is printed escaped, as the call log escapes bytes, in
// every message, so it never acts on the operator's terminal.
TEST_F(TarnhostSafety, NamesFromTheTreeNeverReachTheTerminalRaw) {
    const std::string title = "\x1b]0;owned\x07";
    const std::string clear = "\x1b[2J";
    const std::string titleShown = "\\x1b]0;owned\\x07";
    const std::string clearShown = "\\x1b[2J";
    struct Case {
        const char* name;
        std::function<void(const Tree& tree)> prepare;
        std::function<std::vector<std::string>(const Tree& tree)> args;
        std::string shown;   // in standard output or error
    };
    const Case cases[] = {
        {"run --copy's note on a FIFO left out",
         [&](const Tree& t) { ::mkfifo(t.path(title + "FIFO").c_str(), 0644); },
         [](const Tree& t) { return runArgs(t, "native", {"--copy"}); }, "not copied: "},
        {"run's report on a node message directory from the settings file",
         [&](const Tree& t) {
             t.drive().write("tarnhost.toml", "[environment]\nDOROZ = \"C:\\\\DOROZ\\u001b[2J\"\n");
         },
         [](const Tree& t) { return runArgs(t, "image"); }, "node message file C:\\DOROZ" + clearShown},
        {"show's variant shown", [&](const Tree& t) { t.drive().write(clear + "ART.ANS", "art"); },
         [&](const Tree& t) {
             return std::vector<std::string>{"show", t.path(clear + "ART.ANS").string(), "--ansi", "--show", "none"};
         },
         "variant shown: .ANS ("},
        {"render's refusal of a missing file", nullptr,
         [&](const Tree& t) { return std::vector<std::string>{"render", t.path(title + ".ANS").string()}; },
         titleShown + ".ANS: no such file"},
        {"a tree that is no directory", [&](const Tree& t) { t.drive().write(title, "x"); },
         [&](const Tree& t) { return std::vector<std::string>{"run", "--bbs", t.path(title).string()}; },
         titleShown + " is not a directory"},
        {"a settings file's unknown table",
         [](const Tree& t) { t.drive().write("tarnhost.toml", "[\"\\u001b[2J\"]\nx = 1\n"); },
         [](const Tree& t) { return runArgs(t, "native"); }, "unknown setting " + clearShown},
        {"send's report of where it appended",
         [&](const Tree& t) {
             t.drive().write("tarnhost.toml", "[environment]\nDOROZ = \"C:\\\\M\\u001b[2J\"\n");
             fs::create_directory(t.path("M\x1b[2J"));
         },
         [](const Tree& t) { return std::vector<std::string>{"send", "--bbs", t.root(), "hello"}; },
         "C:\\M" + clearShown},
        {"run's refusal of an image it cannot load",
         [&](const Tree& t) {
             t.drive().write(title + ".EXE", "");
             fs::resize_file(t.path(title + ".EXE"), 2u << 20);
         },
         [&](const Tree& t) { return runArgs(t, "image", {"--image", t.path(title + ".EXE").string()}); },
         titleShown + ".EXE: larger than"},
        {"a bad command line", nullptr,
         [&](const Tree&) { return std::vector<std::string>{"render", "a", title}; }, titleShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree tree;
        if (c.prepare) c.prepare(tree);
        const ToolOutcome o = tarnhost(c.args(tree));
        EXPECT_FALSE(o.killedByWatchdog);
        const std::string printed = o.out + o.err;
        EXPECT_TRUE(contains(printed, c.shown)) << tarn::CallLog::quote(printed);
        for (const char raw : {'\x1b', '\x07'})
            EXPECT_FALSE(contains(printed, std::string(1, raw))) << tarn::CallLog::quote(printed);
    }
}

// Links and special files in the tree. The DOS drive never reaches out of the
// tree: a link that leads out of it, nowhere or round in a loop, a FIFO and a
// device are absent to DOS, so nothing outside is read, changed or deleted and
// no run waits on a FIFO. A link that stays inside the tree is followed.
struct TreeCase {
    const char* name;
    std::function<void(const Tree& tree, const fs::path& outside)> prepare;
    const char* report;   // the report line's ending for C:\DOROZ\node1.ra
    std::function<void(const Tree& tree, const fs::path& outside)> check;
};

std::string readHost(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const TreeCase kTreeCases[] = {
    {"a read-only file outside, linked as the node message",
     [](const Tree& t, const fs::path& out) {
         std::ofstream(out / "keep.txt") << kMessage;
         fs::permissions(out / "keep.txt", fs::perms::owner_read | fs::perms::group_read);
         fs::create_symlink(out / "keep.txt", t.path("DOROZ/node1.ra"));
     },
     "(DOROZ): not there (node1.ra is a link out of the tree, a broken link or a special file, which the DOS drive "
     "treats as absent)",
     [](const Tree& t, const fs::path& out) {
         EXPECT_EQ(fs::status(out / "keep.txt").permissions(), fs::perms::owner_read | fs::perms::group_read);
         EXPECT_EQ(readHost(out / "keep.txt"), kMessage);
         EXPECT_TRUE(fs::is_symlink(t.path("DOROZ/node1.ra")));
     }},
    {"the message directory linked outside the tree",
     [](const Tree& t, const fs::path& out) {
         fs::remove(t.path("DOROZ"));
         fs::create_directory(out / "msgs");
         std::ofstream(out / "msgs" / "node1.ra") << kMessage;
         fs::create_directory_symlink(out / "msgs", t.path("DOROZ"));
     },
     "(DOROZ): not there (the directory DOROZ is a link out of the tree, a broken link or a special file, which "
     "the DOS drive treats as absent)",
     [](const Tree&, const fs::path& out) { EXPECT_EQ(readHost(out / "msgs" / "node1.ra"), kMessage); }},
    {"a directory as the node message",
     [](const Tree& t, const fs::path&) { t.drive().write("DOROZ\\node1.ra\\inside.txt", kMessage); },
     "(DOROZ): not there (node1.ra is a directory)",
     [](const Tree& t, const fs::path&) { EXPECT_EQ(t.drive().read("DOROZ\\node1.ra\\inside.txt"), kMessage); }},
    {"a message of one byte", [](const Tree& t, const fs::path&) { t.drive().write("DOROZ\\node1.ra", "x"); },
     "(DOROZ): delivered and deleted (1 byte)", nullptr},
    {"a FIFO as the node message",
     [](const Tree& t, const fs::path&) { ::mkfifo(t.path("DOROZ/node1.ra").c_str(), 0644); },
     "(DOROZ): not there (node1.ra is a link out of the tree, a broken link or a special file, which the DOS drive "
     "treats as absent)",
     [](const Tree& t, const fs::path&) { EXPECT_EQ(fs::status(t.path("DOROZ/node1.ra")).type(), fs::file_type::fifo); }},
    {"an endless device linked as the node message",
     [](const Tree& t, const fs::path&) { fs::create_symlink("/dev/zero", t.path("DOROZ/node1.ra")); },
     "(DOROZ): not there (node1.ra is a link out of the tree, a broken link or a special file, which the DOS drive "
     "treats as absent)",
     nullptr},
    {"a link round in a loop",
     [](const Tree& t, const fs::path&) { fs::create_symlink("node1.ra", t.path("DOROZ/node1.ra")); },
     "(DOROZ): not there (node1.ra is a link out of the tree, a broken link or a special file, which the DOS drive "
     "treats as absent)",
     nullptr},
    {"a link to a file inside the tree",
     [](const Tree& t, const fs::path&) {
         t.drive().write("INBOX\\msg.txt", kMessage);
         fs::create_symlink("../INBOX/msg.txt", t.path("DOROZ/node1.ra"));
     },
     "(DOROZ): delivered and deleted (24 bytes)",
     [](const Tree& t, const fs::path&) {
         // The link goes; the file it led to stays.
         EXPECT_FALSE(fs::exists(fs::symlink_status(t.path("DOROZ/node1.ra"))));
         EXPECT_EQ(t.drive().read("INBOX\\msg.txt"), kMessage);
     }},
};

TEST_F(TarnhostSafety, TheDosDriveStaysInsideTheTreeAndSkipsSpecialFiles) {
    for (const TreeCase& c : kTreeCases) {
        for (const char* build : kBuilds) {
            SCOPED_TRACE(std::string(c.name) + ", " + build);
            const Tree tree;
            const TempDrive outside;
            c.prepare(tree, outside.root());
            const ToolOutcome o = tarnhost(runArgs(tree, build));
            EXPECT_FALSE(o.killedByWatchdog);
            EXPECT_EQ(o.exitCode, 0) << o.err;
            EXPECT_TRUE(contains(o.out, std::string("node message file C:\\DOROZ\\node1.ra ") + c.report + "\n"))
                << o.out;
            if (c.check) c.check(tree, outside.root());
        }
    }
}

// Bad command lines, trees, settings files, images and input files all exit
// with 2 and one clear line, at once (no FIFO is waited on).
struct BadInput {
    const char* name;
    std::function<void(const Tree& tree)> prepare;
    std::function<std::vector<std::string>(const Tree& tree)> args;
    const char* message;
};

const BadInput kBadInputs[] = {
    {"an unknown option", nullptr, [](const Tree&) { return std::vector<std::string>{"run", "--bogus"}; },
     "tarnhost run: unknown option --bogus"},
    {"a node out of range", nullptr, [](const Tree&) { return std::vector<std::string>{"run", "--node", "0"}; },
     "--node: Value 0 not in range"},
    {"an unknown subcommand", nullptr, [](const Tree&) { return std::vector<std::string>{"frob"}; },
     "tarnhost: unknown subcommand frob"},
    {"an image that is no MZ file", [](const Tree& t) { t.drive().write("JUNK.EXE", "not an image"); },
     [](const Tree& t) {
         return runArgs(t, "image", {"--image", t.path("JUNK.EXE").string()});
     },
     "not an MZ file"},
    {"an image that is a FIFO", [](const Tree& t) { ::mkfifo(t.path("FIFO.EXE").c_str(), 0644); },
     [](const Tree& t) { return runArgs(t, "image", {"--image", t.path("FIFO.EXE").string()}); },
     "FIFO.EXE: a FIFO, not a regular file"},
    {"dos with a file that is no MZ file", [](const Tree& t) { t.drive().write("JUNK.EXE", "not an image"); },
     [](const Tree& t) { return std::vector<std::string>{"dos", t.path("JUNK.EXE").string()}; },
     "tarnhost dos: not an MZ file"},
    // Nothing ran: the same exit code as run gives such an image.
    {"dos with a relocation outside the load module",
     [](const Tree& t) { t.drive().write("RELOC.EXE", mzFile(0x40, 0)); },
     [](const Tree& t) { return std::vector<std::string>{"dos", t.path("RELOC.EXE").string()}; },
     "tarnhost dos: MZ relocation outside the load module"},
    {"dos with an image needing more memory than there is",
     [](const Tree& t) { t.drive().write("HUGE.EXE", mzFile(0, 0xFFFF)); },
     [](const Tree& t) { return std::vector<std::string>{"dos", t.path("HUGE.EXE").string()}; },
     "tarnhost dos: the program does not fit in memory"},
    {"dos with a missing file", nullptr,
     [](const Tree& t) { return std::vector<std::string>{"dos", t.path("NONE.EXE").string()}; },
     "NONE.EXE: no such file"},
    {"a settings file that is a FIFO",
     [](const Tree& t) {
         fs::remove(t.path("tarnhost.toml"));
         ::mkfifo(t.path("tarnhost.toml").c_str(), 0644);
     },
     [](const Tree& t) { return runArgs(t, "native"); }, "tarnhost.toml: a FIFO, not a regular file"},
    {"a settings file that is a directory",
     [](const Tree& t) {
         fs::remove(t.path("tarnhost.toml"));
         t.drive().makeDirectory("tarnhost.toml");
     },
     [](const Tree& t) { return runArgs(t, "native"); }, "tarnhost.toml: a directory, not a regular file"},
    {"no settings file", [](const Tree& t) { fs::remove(t.path("tarnhost.toml")); },
     [](const Tree& t) { return runArgs(t, "native"); }, "no settings file"},
    {"a tree that is a file", nullptr,
     [](const Tree& t) { return std::vector<std::string>{"run", "--bbs", t.path("tarnhost.toml").string()}; },
     "tarnhost.toml is not a directory"},
    {"an environment value holding a NUL",
     [](const Tree& t) { t.drive().write("tarnhost.toml", "[environment]\nDOROZ = \"C:\\\\DOROZ\\u0000X\"\n"); },
     [](const Tree& t) { return runArgs(t, "native"); }, "environment.DOROZ holds a NUL character"},
    {"render of a directory", nullptr,
     [](const Tree& t) { return std::vector<std::string>{"render", t.path("DOROZ").string()}; },
     "DOROZ: a directory, not a regular file"},
    {"render of a FIFO", [](const Tree& t) { ::mkfifo(t.path("ART.ANS").c_str(), 0644); },
     [](const Tree& t) { return std::vector<std::string>{"render", t.path("ART.ANS").string()}; },
     "ART.ANS: a FIFO, not a regular file"},
    {"render of an endless device", nullptr,
     [](const Tree&) { return std::vector<std::string>{"render", "/dev/zero", "--build", "image"}; },
     "/dev/zero: a device, not a regular file"},
    {"render of a file too large",
     [](const Tree& t) {
         t.drive().write("BIG.ANS", "");
         fs::resize_file(t.path("BIG.ANS"), (16u << 20) + 1);   // sparse: no disk space taken
     },
     [](const Tree& t) { return std::vector<std::string>{"render", t.path("BIG.ANS").string()}; },
     "BIG.ANS: larger than 16777216 bytes"},
    {"show of a file past a display file's cap, and past render's",
     [](const Tree& t) {
         t.drive().write("BIG.ANS", "");
         fs::resize_file(t.path("BIG.ANS"), (20u << 20));
     },
     [](const Tree& t) { return std::vector<std::string>{"show", t.path("BIG.ANS").string()}; },
     "BIG.ANS: larger than a display file's 256 KiB"},
    // profile runs render's and run's code, but names itself.
    {"profile of a missing file", nullptr,
     [](const Tree& t) { return std::vector<std::string>{"profile", t.path("NONE.ANS").string()}; },
     "tarnhost profile: " },
    {"profile of a tree that is a file", nullptr,
     [](const Tree& t) { return std::vector<std::string>{"profile", "--bbs", t.path("tarnhost.toml").string()}; },
     "tarnhost profile: "},
    {"render of a missing file", nullptr,
     [](const Tree& t) { return std::vector<std::string>{"render", t.path("NONE.ANS").string()}; },
     "NONE.ANS: no such file"},
};

TEST_F(TarnhostSafety, BadInputExitsWith2AndSaysWhy) {
    constexpr int kWatchdogSeconds = 30;
    for (const BadInput& c : kBadInputs) {
        SCOPED_TRACE(c.name);
        const Tree tree;
        if (c.prepare) c.prepare(tree);
        ToolRequest request;
        request.watchdogSeconds = kWatchdogSeconds;
        const ToolOutcome o = tarnhost(c.args(tree), request);
        EXPECT_FALSE(o.killedByWatchdog);
        EXPECT_EQ(o.exitCode, kSetupFailed) << o.err;
        EXPECT_TRUE(contains(o.err, c.message)) << o.err;
    }
}

// --copy copies links as links and leaves out what cannot be copied, so a tree
// holding a FIFO, a link to nowhere or a link loop runs on its copy as on itself.
TEST_F(TarnhostSafety, ACopyOfATreeWithSpecialEntriesRuns) {
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const Tree tree;
        tree.drive().write("INBOX\\msg.txt", kMessage);
        fs::create_symlink("../INBOX/msg.txt", tree.path("DOROZ/node1.ra"));
        ::mkfifo(tree.path("FIFO").c_str(), 0644);
        fs::create_symlink("nowhere", tree.path("DANGLING"));
        fs::create_symlink("LOOP", tree.path("LOOP"));
        const ToolOutcome o = tarnhost(runArgs(tree, build, {"--copy"}, "screen"));
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(contains(o.out, "a message for node one\n")) << o.out;
        EXPECT_TRUE(contains(o.out, "(DOROZ): delivered and deleted (24 bytes)")) << o.out;
        EXPECT_TRUE(contains(o.err, "not copied: " + tree.path("FIFO").string())) << o.err;
        // The tree itself is as it was.
        EXPECT_TRUE(fs::is_symlink(tree.path("DOROZ/node1.ra")));
        EXPECT_EQ(fs::symlink_status(tree.path("FIFO")).type(), fs::file_type::fifo);
    }
}

// Two host files of one DOS name: the report follows the one the plug-in
// delivered and names the other, which is still waiting.
TEST_F(TarnhostSafety, TheReportTellsTwoFilesOfOneDosNameApart) {
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const Tree tree;
        tree.drive().write("DOROZ\\NODE1.RA", "upper case\r\n");
        tree.drive().write("DOROZ\\node1.ra", "lower case\r\n");
        const ToolOutcome o = tarnhost(runArgs(tree, build, {}, "screen"));
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(contains(o.out, "upper case\n")) << o.out;
        EXPECT_TRUE(contains(o.out, "(DOROZ): delivered and deleted (12 bytes); node1.ra, of the same DOS name, is "
                                    "still there\n"))
            << o.out;
        EXPECT_FALSE(fs::exists(tree.path("DOROZ/NODE1.RA")));
        EXPECT_TRUE(fs::exists(tree.path("DOROZ/node1.ra")));
    }
}

// Every run is bounded by host calls, output and time, with a message that
// says which bound it met; the bounds can be set, and the defaults leave a
// real message alone (every other test here runs under them).
struct LimitCase {
    std::vector<std::string> options;
    const char* message;
};

const LimitCase kLimitCases[] = {
    {{"--max-output", "100"}, "the plug-in sent more than 100 bytes to the caller in one run (a runaway loop?)"},
    {{"--max-calls", "20"}, "the plug-in made more than 20 host calls in one run without returning"},
    {{"--max-seconds", "0"}, "the plug-in ran for more than 0 seconds without returning"},
};

TEST_F(TarnhostSafety, ARunMeetsItsBoundsWithAClearMessage) {
    constexpr int kRunFailed = 3;
    std::string message;
    for (int i = 0; i < 20; ++i) message += "line " + std::to_string(i) + " of a message long enough to pass the bounds\r\n";
    for (const LimitCase& c : kLimitCases) {
        for (const char* build : kBuilds) {
            SCOPED_TRACE(c.options[0] + ", " + build);
            const Tree tree;
            tree.drive().write("DOROZ\\node1.ra", message);
            const ToolOutcome o = tarnhost(runArgs(tree, build, c.options));
            EXPECT_EQ(o.exitCode, kRunFailed) << o.err;
            EXPECT_TRUE(contains(o.err, std::string("tarnhost run: the run failed: ") + c.message)) << o.err;
        }
    }
}

// The raw view shows the sysop what a DOS caller's terminal would act on and
// nothing more: ANSI.SYS's codes pass, everything else only the sysop's own
// terminal would act on (a title, a clipboard write, a query that types into
// tarnhost's input, a reset, a character set switch) is made visible.
TEST_F(TarnhostSafety, TheRawViewPassesOnlyTheCodesACallersTerminalKnows) {
    const std::string message =
        "Hi \x1b[1;31mred\x1b[0m \x1b]0;title\x07 \x1b]52;c;Y2xpcA==\x07 \x1bPq#0\x1b\\ \x1b[6n \x1b[?1049h \x1b" "c \x0e end\r\n";
    const std::string hidden[] = {"\x1b]", "\x1bP", "\x1b\\", "\x1b[6n", "\x1b[?1049h", "\x1b" "c", "\x0e"};
    const std::string shown[] = {"\x1b[1;31mred\x1b[0m", "\xe2\x90\x9b]0;title\x07", "\xe2\x90\x9b]52;c;Y2xpcA==",
                                 "\xe2\x90\x9bPq#0\xe2\x90\x9b\\", "\xe2\x90\x9b[6n", "\xe2\x90\x9b[?1049h",
                                 "\xe2\x90\x9b" "c \xe2\x99\xab end"};
    // run sends the message's text to the caller as it is; render's engine acts
    // on the codes itself, so of its output only what must not pass is checked.
    struct View {
        std::string name;
        ToolOutcome outcome;
        bool asSent;
    };
    std::vector<View> views;
    for (const char* build : kBuilds) {
        const Tree tree;
        tree.drive().write("DOROZ\\node1.ra", message);
        tree.drive().write("ART.ANS", message);
        views.push_back({std::string("run ") + build, tarnhost(runArgs(tree, build, {}, "raw")), true});
        views.push_back({std::string("render ") + build,
                         tarnhost({"render", tree.path("ART.ANS").string(), "--build", build, "--show", "raw"}), false});
    }
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(v.outcome.exitCode, 0) << v.outcome.err;
        for (const std::string& h : hidden) EXPECT_FALSE(contains(v.outcome.out, h)) << tarn::CallLog::quote(h);
        if (!v.asSent) continue;
        for (const std::string& s : shown)
            EXPECT_TRUE(contains(v.outcome.out, s)) << tarn::CallLog::quote(s) << " in " << tarn::CallLog::quote(v.outcome.out);
    }
}

bool inRawMode(int fd) {
    termios mode{};
    return tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

bool hasEntries(const fs::path& directory) {
    std::error_code ec;
    return fs::directory_iterator(directory, ec) != fs::directory_iterator();
}

// A signal that ends a run gives the sysop's terminal its mode back and
// removes the scratch copy of the tree: the run waits for the caller's key on
// a terminal of the test's own (in raw mode, with its copy made) when the
// signal comes.
TEST_F(TarnhostSafety, ASignalGivesTheTerminalBackAndRemovesTheScratchCopy) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        for (const char* build : kBuilds) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", " + build);
            const Tree tree;
            tree.drive().write("DOROZ\\node1.ra", kMessage);
            const TempDrive scratch;
            const tarn::test::PseudoTerminal pty;
            ToolRequest request;
            request.standardInput = "/proc/self/fd/" + std::to_string(pty.terminal());
            request.environment = {{"TMPDIR", scratch.root().string()}};
            request.signalOnOutput = signal;
            request.signalWhen = [&] { return inRawMode(pty.terminal()) && hasEntries(scratch.root()); };
            request.watchdogSeconds = 60;
            const ToolOutcome o = tarnhost(
                {"run", "--bbs", tree.root(), "--build", build, "--copy", "--show", "none"}, request);
            EXPECT_FALSE(o.killedByWatchdog);
            EXPECT_EQ(o.signal, signal) << o.err;
            EXPECT_FALSE(inRawMode(pty.terminal()));
            EXPECT_FALSE(hasEntries(scratch.root()));
        }
    }
    // render's scratch drive goes the same way.
    const Tree tree;
    std::string art;
    while (art.size() < (1u << 20)) art += "\x1b[1;33mart\x1b[0m of a large display file\r\n";
    tree.drive().write("ART.ANS", art);
    const TempDrive scratch;
    ToolRequest request;
    request.environment = {{"TMPDIR", scratch.root().string()}};
    request.signalOnOutput = SIGTERM;
    request.signalWhen = [&] { return hasEntries(scratch.root()); };
    const ToolOutcome o = tarnhost({"render", tree.path("ART.ANS").string(), "--build", "image", "--show", "none"}, request);
    EXPECT_EQ(o.signal, SIGTERM) << o.err;
    EXPECT_FALSE(hasEntries(scratch.root()));
}

}  // namespace
