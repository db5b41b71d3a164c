// tarnhost show as a sysop uses it: every real display file of the shared
// corpus for each terminal flag on both builds, with the same host calls and
// every byte read; keys released after an amount of output; files it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace prompttest {
namespace {

namespace fs = std::filesystem;
using tarn::test::runTool;
using tarn::test::TempDrive;
using tarn::test::ToolOutcome;

fs::path corpusDirectory() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" / "corpus";
}

ToolOutcome show(std::vector<std::string> args) {
    args.insert(args.begin(), "show");
    return runTool({tarn::test::tarnhostPath(), args});
}

// The same show on the native build and on the image, for a test to compare.
struct BothBuilds {
    ToolOutcome native, image;
};
BothBuilds showOnBothBuilds(const std::vector<std::string>& args) {
    std::vector<std::string> nativeArgs = args, imageArgs = args;
    nativeArgs.insert(nativeArgs.end(), {"--build", "native"});
    imageArgs.insert(imageArgs.end(), {"--build", "image"});
    return {show(nativeArgs), show(imageArgs)};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t countStarting(const std::vector<std::string>& lines, const std::string& start) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.rfind(start, 0) == 0;
    return n;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a display file: what comes before its first ^Z (DOS's
// end-of-text mark), else all of it.
std::string textOf(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

// The display's reads of a file: every byte of the text, then the ^Z or the
// end of the file.
std::size_t readsOf(const std::string& bytes) { return textOf(bytes).size() + 1; }

std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// One terminal flag set a test, so that the four run side by side.
struct ShowTerminal {
    const char* name;
    std::vector<std::string> flags;
};
void PrintTo(const ShowTerminal& t, std::ostream* os) { *os << t.name; }

class DisplayShowEveryCorpusFile : public ::testing::TestWithParam<ShowTerminal> {};

TEST_P(DisplayShowEveryCorpusFile, OnBothBuildsAlike) {
    // An ANSI terminal takes no AVATAR file: that case is the next test's.
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(corpusDirectory())) {
        const std::string ext = lowerExtension(e.path());
        if (ext == ".ans" || ext == ".avt") files.push_back(e.path());
    }
    ASSERT_GE(files.size(), 9u) << "the corpus is at " << corpusDirectory();
    // Enough Enters for every wait: with page pausing every more prompt asks.
    const std::string enters(40, 'r');
    std::string keys;
    for (char c : enters) keys += std::string("\\") + c;
    const std::vector<std::string>& terminal = GetParam().flags;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string() + " " + terminal[0] + (terminal.size() > 1 ? " --pause" : ""));
        std::vector<std::string> args = {file.string(), "--keys", keys, "--trace", "--show", "screen"};
        args.insert(args.end(), terminal.begin(), terminal.end());
        if (terminal[0] == "--ansi" && lowerExtension(file) == ".avt") continue;
        const auto [native, image] = showOnBothBuilds(args);
        ASSERT_EQ(native.exitCode, 0) << native.err;
        ASSERT_EQ(image.exitCode, 0) << image.err;
        // The screen, every host call and the report alike.
        EXPECT_EQ(native.out, image.out);
        const std::vector<std::string> lines = linesOf(image.out);
        // Every byte of the text read once, then the end of the file or
        // nothing more after a ^Z: nothing lost.
        EXPECT_EQ(countStarting(lines, "fgetc("), readsOf(fileBytes(file)));
        EXPECT_TRUE(contains(image.out, "\ndisplay result: DisplayDone (0)\n")) << image.out;
        std::string ext = file.extension().string().substr(1);   // a display file's: .ans or .avt
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(contains(image.out, "variant shown: ." + ext + " (")) << image.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DisplayShowCommand, DisplayShowEveryCorpusFile,
    ::testing::Values(ShowTerminal{"Ansi", {"--ansi"}}, ShowTerminal{"Avatar", {"--avatar"}},
                      ShowTerminal{"AvatarPlus", {"--avatar-plus"}},
                      ShowTerminal{"AvatarPlusPaused", {"--avatar-plus", "--pause", "--screen-length", "24"}}),
    [](const ::testing::TestParamInfo<ShowTerminal>& info) { return std::string(info.param.name); });

// Waits for Enter that a text holds: its ^A bytes, but for those of AVATAR's
// colour code ^V ^A (the AVATAR handler takes ^V in any display file).
std::size_t enterWaitsIn(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) n += text[i] == '\x01' && (i == 0 || text[i - 1] != '\x16');
    return n;
}

// Every file of the corpus and its iniquity pack (real art from outside this
// project, read in place), shown as a caller whose terminal takes its variant
// sees it, with one Enter for each ^A of its text and no other key: it ends
// with DisplayDone on both builds alike, without a stall, and nothing after a
// ^Z (the SAUCE record and its comments) is read or sent. One test a
// directory, so that the two run side by side.
class DisplayShowWholeCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(DisplayShowWholeCorpus, EndsWithEveryKeyUsedOnBothBuilds) {
    struct Variant {
        const char* extension;
        std::vector<std::string> flags;
        const char* shown;
    };
    const Variant variants[] = {
        {".ans", {"--ansi"}, ".ANS"},
        {".avt", {"--avatar"}, ".AVT"},
        {".asc", {}, ".ASC"},
    };
    std::size_t shown = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(corpusDirectory() / GetParam())) {
        if (!e.is_regular_file()) continue;
        const Variant* variant = nullptr;
        for (const Variant& v : variants) variant = lowerExtension(e.path()) == v.extension ? &v : variant;
        if (variant == nullptr) continue;   // the README
        SCOPED_TRACE(e.path().string());
        const std::string bytes = fileBytes(e.path());
        const std::size_t enters = enterWaitsIn(textOf(bytes));
        std::string keys;
        for (std::size_t i = 0; i < enters; ++i) keys += "\\r";
        std::vector<std::string> args = {e.path().string(), "--keys", keys, "--trace", "--show", "screen"};
        args.insert(args.end(), variant->flags.begin(), variant->flags.end());
        const auto [native, image] = showOnBothBuilds(args);
        ASSERT_EQ(native.exitCode, 0) << native.err;
        ASSERT_EQ(image.exitCode, 0) << image.err;
        EXPECT_EQ(native.out, image.out);
        const std::vector<std::string> lines = linesOf(image.out);
        EXPECT_TRUE(contains(image.out, std::string("variant shown: ") + variant->shown + " (")) << image.out;
        EXPECT_TRUE(contains(image.out, "\ndisplay result: DisplayDone (0)\n")) << image.out;
        EXPECT_EQ(countStarting(lines, "wait_key_in(\"\\r\") = '\\r'"), enters);
        EXPECT_EQ(countStarting(lines, "wait_key_in("), enters);
        EXPECT_EQ(countStarting(lines, "fgetc("), readsOf(bytes));
        EXPECT_EQ(countStarting(lines, "putc_user('\\x1a')"), 0u);
        ++shown;
    }
    // When this was written: 11 beside the README, 33 in the pack.
    EXPECT_GE(shown, GetParam() == std::string("iniquity") ? 30u : 10u) << "the corpus is at " << corpusDirectory();
}

INSTANTIATE_TEST_SUITE_P(DisplayShowCommand, DisplayShowWholeCorpus, ::testing::Values("", "iniquity"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param == 0 ? "Corpus" : "Iniquity");
                         });

TEST(DisplayShowCommand, AnAnsiTerminalDoesNotGetTheAvatarVariant) {
    const fs::path parrot = corpusDirectory() / "parrot2.avt";
    const ToolOutcome o = show({parrot.string(), "--ansi", "--show", "none"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "variant shown: .ASC (not there)\ndisplay result: DisplayNotOpened (2)\n");
}

// The display looks at the keyboard at the 2400th character, the 4800th and
// so on; a plain file of 6000 characters sends the caller one byte each.
TEST(DisplayShowCommand, KeysReleasedAfterOutputMeetTheNextPoll) {
    TempDrive scratch;
    scratch.write("PLAIN.ASC", std::string(6000, 'x'));
    const std::string plain = scratch.hostPath("PLAIN.ASC").string();
    struct KeyCase {
        const char* name;
        std::vector<std::string> args;
        std::string result;
        std::size_t polls;
    };
    const KeyCase cases[] = {
        {"S at the first poll", {"--keys", "s"}, "DisplayStopped (1)", 1},
        {"S released after 3000 bytes, seen at the second poll", {"--keys", "s", "--keys-after", "3000"},
         "DisplayStopped (1)", 2},
        {"released after the last poll", {"--keys", "s", "--keys-after", "5000"}, "DisplayDone (0)", 2},
        {"a hot key", {"--keys", "x", "--hot-keys", "xyz"}, "hot key 'X' (88)", 1},
        {"P pauses until P", {"--keys", "pp", "--pause", "--screen-length", "2000"}, "DisplayDone (0)", 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {plain, "--trace", "--show", "none"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolOutcome o = show(args);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(contains(o.out, "display result: " + c.result + "\n")) << o.out;
        EXPECT_EQ(countStarting(linesOf(o.out), "peek_key("), c.polls);
    }
}

TEST(DisplayShowCommand, RefusesWhatIsNotARegularFileOfADisplayFilesSize) {
    TempDrive scratch;
    const fs::path fifo = scratch.hostPath("PIPE.ANS");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    scratch.write("BIG.ASC", std::string(300 * 1024, 'x'));
    struct Refused {
        std::string path;
        std::string message;
    };
    const Refused cases[] = {
        {fifo.string(), "a FIFO, not a regular file"},
        {scratch.root().string(), "a directory, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
        {scratch.hostPath("NONE.ANS").string(), "no such file"},
        {scratch.hostPath("BIG.ASC").string(), "larger than a display file's 256 KiB"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolOutcome o = show({c.path});
        EXPECT_FALSE(o.killedByWatchdog);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(o.err.rfind("tarnhost show: ", 0) == 0 && contains(o.err, c.message)) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

// A file given with --language that is no language file is refused with one
// message saying what it is, before anything runs.
TEST(DisplayShowCommand, RefusesALanguageFileThatIsNone) {
    TempDrive scratch;
    scratch.write("NEWS.ASC", "news\r\n");
    scratch.write("ENGLISH.toml", "[[prompt]]\nnumber = 4\ntext = \"More?\"\nhotkeys = \"YN=\"\n");
    scratch.write("NOTES.TXT", "Prompts for the German callers, to do.\r\n");
    scratch.write("SHORT.TWL", std::string(300, '\0'));
    const std::string toml = scratch.hostPath("ENGLISH.toml").string();
    struct Refused {
        std::string file;
        std::string message;
    } cases[] = {
        {toml, "a language source (TOML), not a language file: build it with twlc build " + toml + " -o " +
                   scratch.hostPath("ENGLISH.TWL").string()},
        {scratch.hostPath("NOTES.TXT").string(), "a text file, not a language file (.TWL)"},
        {scratch.hostPath("SHORT.TWL").string(), "300 bytes, shorter than a language file's header of 815"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolOutcome o = show({scratch.hostPath("NEWS.ASC").string(), "--language", c.file});
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "tarnhost show: --language " + c.file + ": " + c.message +
                             (contains(c.message, "(.TWL)") ? ", which starts with a binary header of 815 bytes" : "") + "\n");
    }
}

// show NEWS as @aNEWS@ names it: the base name's variants, the caller's
// terminal picking one as the plug-in does; with --bbs the caller comes from
// the tree (its flags, screen length, language and display file directory),
// and each option given wins.
TEST(DisplayShowCommand, ABaseNameAndATreesCallerAreShownAsThePlugInWould) {
    TempDrive tree;
    tree.write("tarnhost.toml", "[directories]\n0 = 'C:\\LANG'\n3 = 'C:\\TXT'\n"
                                "[user]\nlanguage = 'ENGLISH'\nflags = ['avatar']\nscreen_length = 5\n");
    for (const char* variant : {"ANS", "AVT", "ASC"})
        tree.write(std::string("TXT\\NEWS.") + variant, std::string("news as ") + variant + "\r\n");
    const std::string base = tree.hostPath("TXT/NEWS").string();
    struct Case {
        std::vector<std::string> args;
        std::string variant;
    } cases[] = {
        {{base}, "ASC"},
        {{base, "--ansi"}, "ANS"},
        {{base, "--avatar"}, "AVT"},
        {{"--bbs", tree.root().string(), "NEWS"}, "AVT"},              // the tree's caller takes AVATAR
        {{"--bbs", tree.root().string(), "NEWS", "--ansi"}, "ANS"},    // an option wins
        {{"--bbs", tree.root().string(), base}, "AVT"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--show", "screen"});
        SCOPED_TRACE(args[0] + " " + args.back());
        const ToolOutcome o = show(args);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(contains(o.out, "news as " + c.variant + "\n")) << o.out;
        EXPECT_TRUE(contains(o.out, "variant shown: ." + c.variant + " (" + base + "." + c.variant + ")")) << o.out;
    }
    // The tree has no ENGLISH.TWL: said, and the file is still shown.
    const ToolOutcome noLanguage = show({"--bbs", tree.root().string(), "NEWS", "--show", "none"});
    EXPECT_EQ(noLanguage.exitCode, 0);
    EXPECT_EQ(noLanguage.err, "tarnhost show: the tree's language file C:\\LANG\\ENGLISH.TWL is not there, so the more "
                              "prompt shows nothing (give one with --language)\n");
    const ToolOutcome none = show({tree.hostPath("TXT/OLDNEWS").string()});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, "tarnhost show: " + tree.hostPath("TXT/OLDNEWS").string() +
                            ": no such file, and none of OLDNEWS.AVP, .AVT, .ANS or .ASC beside it\n");
}

}  // namespace
}  // namespace prompttest
