// tarnhost dosbox: the image under DOS in one command, on the bundled example or
// a sysop's tree; exit code 0 after a run, 2 for a tree, option or setup it
// refuses (before DOSBox starts), 3 when the run under DOS failed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/dosbox/dosbox_fixture.h"

namespace tarn::test {
namespace {

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TarnhostDosbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (dosboxMissing()) GTEST_SKIP() << "dosbox is not installed";
    }

    CommandResult tarnhost(const std::string& arguments) {
        const std::filesystem::path out = scratch_.hostPath("out.txt");
        const std::filesystem::path err = scratch_.hostPath("err.txt");
        const std::string command = quoted(TW_TEST_TARNHOST) + " dosbox " + arguments + " >" + quoted(out.string()) +
                                    " 2>" + quoted(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        CommandResult r;
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        r.out = readAll(out);
        r.err = readAll(err);
        return r;
    }

    // A tree with a settings file and a node message for node 1.
    void writeTree(const TempDrive& tree, const std::string& extraEnvironment = "") {
        tree.write("tarnhost.toml", "node = 1\n[environment]\nDOROZ = 'C:\\DOROZ'\n" + extraEnvironment);
        tree.write("DOROZ\\node1.ra", "Hello from DOS.\r\n");
    }

    TempDrive scratch_;
};

// The bundled example under DOS prints what `tarnhost run` prints for it: the
// same screen, the same node message file delivered, the same keys left.
TEST_F(TarnhostDosbox, DeliversTheBundledExampleAsRunDoesAndLeavesItsSourcesAlone) {
    const CommandResult r = tarnhost("");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::filesystem::path out = scratch_.hostPath("run.txt");
    const std::string command = quoted(TW_TEST_TARNHOST) + " run --show screen >" + quoted(out.string()) + " </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(r.out, readAll(out));
    EXPECT_NE(r.out.find("(DOROZ): delivered and deleted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("keyboard buffer: Enter (0x000d)\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(TW_TEST_EXAMPLE_NODE_FILE));
}

// No key for the press-Enter prompt: the caller hung up, and the run failed.
TEST_F(TarnhostDosbox, ARunThatFailsUnderDosEndsWithThree) {
    const CommandResult r = tarnhost("--keys ''");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "tarnhost dosbox: the run under DOS failed: wait_key_in: the caller hung up: no keys left in "
                     "the BIOS keyboard buffer\n");
    EXPECT_NE(r.out.find("keyboard buffer: empty\n"), std::string::npos) << r.out;
}

TEST_F(TarnhostDosbox, RunsOnASysopsTreeInPlaceOrOnACopy) {
    TempDrive tree;
    writeTree(tree);
    const CommandResult copied = tarnhost("--bbs " + quoted(tree.root().string()) + " --copy --trace=all --keys '\\r'");
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_TRUE(tree.exists("DOROZ\\node1.ra"));
    EXPECT_NE(copied.out.find("Hello from DOS.\n"), std::string::npos) << copied.out;
    EXPECT_NE(copied.out.find("--- call log (TWDOS under DOSBox) ---\ngetenv(\"DOROZ\") = env:DOROZ \"C:\\\\DOROZ\"\n"),
              std::string::npos) << copied.out;
    const CommandResult summed = tarnhost("--bbs " + quoted(tree.root().string()) + " --copy --trace --keys '\\r'");
    EXPECT_NE(summed.out.find("--- call log (TWDOS under DOSBox), summed up; --trace=all for every call ---\n"),
              std::string::npos) << summed.out;
    EXPECT_NE(summed.out.find("\nputc_user x 16: \"Hello from DOS.\\n\"\n"), std::string::npos) << summed.out;

    // The tree itself may be reached through a link (only links inside it are refused).
    std::filesystem::create_symlink(tree.root(), scratch_.hostPath("LINKED"));
    const CommandResult linked = tarnhost("--bbs " + quoted(scratch_.hostPath("LINKED").string()) + " --copy --keys '\\r'");
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_NE(linked.out.find("Hello from DOS.\n"), std::string::npos) << linked.out;

    const CommandResult inPlace = tarnhost("--bbs " + quoted(tree.root().string()) + " --show none --keys '\\r'");
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_FALSE(tree.exists("DOROZ\\node1.ra"));
    EXPECT_EQ(inPlace.out.find("Hello"), std::string::npos);
    EXPECT_NE(inPlace.out.find("delivered and deleted (17 bytes)"), std::string::npos) << inPlace.out;
}

// Everything refused before DOSBox starts: exit code 2 and one message, the tree untouched.
TEST_F(TarnhostDosbox, RefusesWhatItCannotRunSafely) {
    TempDrive linked;
    writeTree(linked);
    std::filesystem::create_symlink("/etc", linked.hostPath("OUTSIDE"));
    TempDrive fifo;
    writeTree(fifo);
    ASSERT_EQ(mkfifo(fifo.hostPath("PIPE").c_str(), 0600), 0);
    TempDrive piped;
    writeTree(piped, "TARNWICK = 'C:\\X|DEL C:\\DOROZ\\*.*'\n");
    TempDrive plain;
    writeTree(plain);
    plain.write("NOTMZ.EXE", "plain text");
    // DOSBox's mount command would end at the line end, so that C: is not the
    // tree; a longer path than it mounts crashes it.
    TempDrive awkward;
    const std::string newline = "TREE\nC";
    writeTree(awkward);
    awkward.write(newline + "/tarnhost.toml", "node = 1\n[environment]\nDOROZ = 'C:\\DOROZ'\n");
    awkward.write(newline + "/DOROZ/node1.ra", "Hello from DOS.\r\n");
    std::string deep = "D";
    while (awkward.hostPath(deep).string().size() <= 238) deep += "/DEEPER";
    awkward.write(deep + "/tarnhost.toml", "node = 1\n");
    // A link in a copied tree is named where the sysop has it, not in the
    // copy; its name is printed escaped.
    std::filesystem::create_symlink("/etc", linked.hostPath("\x1b[2J"));
    const struct {
        std::string arguments;
        std::string message;
        const TempDrive* tree;
    } cases[] = {
        {"--bbs " + quoted(scratch_.hostPath("NOWHERE").string()), "tarnhost dosbox: ", nullptr},
        {"--bbs " + quoted(linked.root().string()), "symbolic link", &linked},
        {"--bbs " + quoted(fifo.root().string()), "special file", &fifo},
        {"--bbs " + quoted(piped.root().string()), "DOS's command line would act on", &piped},
        {"--bbs " + quoted(plain.root().string()) + " --keys 0123456789abcdef", "holds 15 keys", &plain},
        {"--bbs " + quoted(plain.root().string()) + " --keys '\\q'", "tarnhost dosbox: ", &plain},
        {"--bbs " + quoted(plain.root().string()) + " --image " + quoted(plain.hostPath("NOTMZ.EXE").string()),
         "TWDOS refused the setup: image: not an MZ file", &plain},
        {"--bbs " + quoted(plain.root().string()) + " --image " + quoted(plain.hostPath("NONE.EXE").string()),
         "no file at", &plain},
        {"--bbs " + quoted(awkward.hostPath(newline).string()), "a path holding a control character", &awkward},
        {"--bbs " + quoted(awkward.hostPath(deep).string()), "a path longer than 238 bytes", &awkward},
        {"--bbs " + quoted(plain.root().string()) + " --image /dev/zero", "the plug-in /dev/zero: a device", &plain},
        {"--copy --bbs " + quoted(linked.root().string()),
         "symbolic link, which DOSBox would follow: " + linked.root().string() + "/", &linked},
        {"--bbs " + quoted(linked.root().string()), "\\x1b[2J", &linked},
        {"--node 0", "--node", nullptr},
        {"--show sideways", "--show", nullptr},
        {"--timeout 0", "--timeout", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult r = tarnhost(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        if (c.tree == nullptr) continue;   // the command line's own errors add a line of help
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(c.tree->exists("DOROZ\\node1.ra"));
    }
}

}  // namespace
}  // namespace tarn::test
