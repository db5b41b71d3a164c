// twlc as a sysop runs it: build, dump and check, through the built executable.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/session/language_files_fixture.h"

namespace {

using namespace languagetest;

// Gives a test a directory named after it, removed again at the end, so tests share no files. A
// failed ASSERT in SetUp makes GoogleTest skip the test body, so a missing executable is reported
// once per test and not as a string of failed runs.
class Twlc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(twlcPath())) << "twlc is not built at " << twlcPath();
        dir = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun twlc(const std::vector<std::string>& args) { return runTwlc(args, dir); }
    fs::path source(const std::string& text, const std::string& name = "SOURCE.toml") {
        writeFile(dir / name, text);
        return dir / name;
    }
    // build, then dump, then build again: both language files and both dumps agree.
    void expectRoundTrip(const fs::path& language) {
        // The starting point is a finished language file, compared byte for byte with its rebuilt
        // copy; equal dumps then show that the source form is stable too. A failed ASSERT leaves
        // this helper but not the calling test. D1.toml stays in the directory, and a caller may
        // build from it.
        ToolRun first = twlc({"dump", language.string(), "-o", (dir / "D1.toml").string()});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        ToolRun rebuilt = twlc({"build", (dir / "D1.toml").string(), "-o", (dir / "R1.TWL").string()});
        ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
        EXPECT_EQ(readFile(dir / "R1.TWL"), readFile(language));
        ToolRun second = twlc({"dump", (dir / "R1.TWL").string(), "-o", (dir / "D2.toml").string()});
        ASSERT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(readFile(dir / "D2.toml"), readFile(dir / "D1.toml"));
    }

    fs::path dir;
};

TEST_F(Twlc, BuildWritesTheRecordsAndTheirIndex) {
    fs::path src = source(
        "[language]\n"
        "header = \"Demo\"\n"
        "[[prompt]]\nnumber = 3\ntext = \"Go\\u001B[0m\"\ncolour = 0x1E\nhighlight = 0x4F\nhotkeys = \"YN\"\n"
        "[[prompt]]\nnumber = 1\ntext = 'C:\\DIR ^x^'\nreserved = 0x1234\n");
    ToolRun run = twlc({"build", src.string(), "-o", (dir / "DEMO.TWL").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    FixtureFile expected;
    expected.header = "Demo";
    // Records stand in number order although the source gives prompt 3 first. Prompt 2 is not in
    // the source and becomes a default record, which keeps prompt 3 in third place. Prompt 1 names
    // no colours and gets 0x07 and 0x0F.
    expected.prompts = {{"C:\\DIR ^x^", "", 0x07, 0x0F, 0x1234}, {}, {"Go\x1b[0m", "YN", 0x1E, 0x4F, 0}};
    EXPECT_EQ(readFile(dir / "DEMO.TWL"), expected.bytes());
    EXPECT_EQ(readFile(dir / "DEMO.TLI"), expected.index());
    // An index older than its language file is not trusted, so build must not leave the language
    // file with the later time.
    EXPECT_GE(fs::last_write_time(dir / "DEMO.TLI"), fs::last_write_time(dir / "DEMO.TWL"));
}

TEST_F(Twlc, CodePageCharactersAndEscapesMapBothWays) {
    // Box drawing, accents, shades, the no-break space and control bytes.
    fs::path src = source(
        "[[prompt]]\nnumber = 1\n"
        "text = \"╔═╗ é ü ñ ░▓█ \\u00A0 \\t\\n\\r\\u0000\\u007F\\u0016\"\n");
    ASSERT_EQ(twlc({"build", src.string(), "-o", (dir / "CP.TWL").string()}).exitCode, 0);
    FixtureFile expected;
    // The NUL is added as a char because a string literal converted to std::string ends at its
    // first NUL; the bytes after it would be lost. The others are code page 437: é is 0x82, the
    // no-break space 0xFF.
    expected.prompts = {{std::string("\xC9\xCD\xBB \x82 \x81 \xA4 \xB0\xB2\xDB \xFF \t\n\r") + '\0' + "\x7F\x16"}};
    EXPECT_EQ(readFile(dir / "CP.TWL"), expected.bytes());

    ToolRun dump = twlc({"dump", (dir / "CP.TWL").string()});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Without -o the dump goes to standard output. Printable characters come back as themselves,
    // while the no-break space and the control bytes come back as escapes, since they could not be
    // told apart or seen in an editor.
    EXPECT_NE(dump.out.find("╔═╗ é ü ñ ░▓█ \\u00A0 \\t\\n\\r\\u0000\\u007F\\u0016"), std::string::npos) << dump.out;
}

TEST_F(Twlc, EveryByteSurvivesDumpAndBuild) {
    FixtureFile file;
    // A fixed seed gives the same header on each run and platform, as the standard defines the
    // output of mt19937. The header is filled to its full length, so no padding hides a lost byte.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < kHeaderBytes; ++i) file.header += static_cast<char>(random() & 0xFF);
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    // The first prompt holds all 256 byte values in text and hotkeys and the extremes of the
    // number fields. The second mixes both kinds of quote with a backslash, so plain quoting
    // cannot carry it.
    file.prompts = {{allBytes, allBytes, 0xFF, 0x00, 0xFFFF}, {"'quoted' \\ \"both\"", "'"}, {}};
    writeFile(dir / "ALL.TWL", file.bytes());
    expectRoundTrip(dir / "ALL.TWL");
}

TEST_F(Twlc, GeneratedThousandPromptsRoundTrip) {
    FixtureFile file;
    file.header = "Generated";
    file.prompts = generatedPrompts(1000, 1000);
    writeFile(dir / "GEN.TWL", file.bytes());
    expectRoundTrip(dir / "GEN.TWL");
    // An index is rebuilt that matches the file's records.
    ASSERT_EQ(twlc({"build", (dir / "D1.toml").string(), "-o", (dir / "GEN.TWL").string()}).exitCode, 0);
    // The fixture wrote GEN.TWL alone, so this index comes from the build just above, which used
    // the D1.toml that expectRoundTrip left behind.
    EXPECT_EQ(readFile(dir / "GEN.TLI"), file.index());
}

TEST_F(Twlc, TheExampleSourceRoundTripsAndChecksClean) {
    const fs::path example = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "bbs" /
                             "lang" / "ENGLISH.toml";
    ASSERT_TRUE(fs::exists(example)) << example;
    ToolRun built = twlc({"build", example.string(), "-o", (dir / "ENGLISH.TWL").string()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    expectRoundTrip(dir / "ENGLISH.TWL");
    ToolRun check = twlc({"check", (dir / "ENGLISH.TWL").string()});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    // The prompts the plug-in shows are all there, and nothing else is.
    ToolRun dump = twlc({"dump", (dir / "ENGLISH.TWL").string()});
    std::vector<std::string> numbers;
    // "number = " is nine characters long, so the digits start at at + 9 and run to the end of the
    // line.
    for (std::size_t at = dump.out.find("number = "); at != std::string::npos; at = dump.out.find("number = ", at + 1))
        numbers.push_back(dump.out.substr(at + 9, dump.out.find('\n', at) - at - 9));
    EXPECT_EQ(numbers, (std::vector<std::string>{"4", "7", "68", "69", "70", "234"}));
}

TEST_F(Twlc, PromptCountThatDisagreesIsKept) {
    // The file has four records, while its header claims fewer (0 and 2) or more (9). The claimed
    // count has to travel through the dump separately from the records, or the rebuilt bytes would
    // differ.
    for (std::uint16_t count : {std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{9}}) {
        FixtureFile file;
        file.count = count;
        file.prompts = generatedPrompts(4, count);
        writeFile(dir / "ODD.TWL", file.bytes());
        expectRoundTrip(dir / "ODD.TWL");
    }
}

TEST_F(Twlc, EmptyTrailingPromptsKeepTheRecordCount) {
    FixtureFile file;
    // If the dump merely left out empty prompts, the rebuilt file would end after record 1. The
    // byte comparison holds it to four records.
    file.prompts = {{"one"}, {}, {}, {}};
    writeFile(dir / "TAIL.TWL", file.bytes());
    expectRoundTrip(dir / "TAIL.TWL");
}

TEST_F(Twlc, NoIndexWritesTheLanguageFileAloneAndDropsAStaleIndex) {
    fs::path src = source("[[prompt]]\nnumber = 1\ntext = \"x\"\n");
    // The stale index differs from LANG.TWL's name in case. On a file system that tells case
    // apart, lang.tli and LANG.TLI are two files, so both names are checked below.
    writeFile(dir / "lang.tli", "stale");
    ASSERT_EQ(twlc({"build", src.string(), "-o", (dir / "LANG.TWL").string(), "--no-index"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "LANG.TWL"));
    EXPECT_FALSE(fs::exists(dir / "lang.tli"));
    EXPECT_FALSE(fs::exists(dir / "LANG.TLI"));
}

struct BadSource {
    const char* name;
    const char* text;
    const char* where;    // "line:column"
    const char* reason;
};

TEST_F(Twlc, BadInputNamesFileLineAndReasonAndWritesNothing) {
    const std::string longText(4096, 'x');
    const std::string longSource = "[[prompt]]\nnumber = 1\ntext = \"" + longText + "\"\n";
    const std::string longHeader = "[language]\nheader = \"" + std::string(814, 'h') + "\"\n";
    const BadSource cases[] = {
        {"syntax", "[[prompt]]\nnumber = 1\ntext = \"open\n", "3:", "parsing"},
        {"twice", "[[prompt]]\nnumber = 5\n\n[[prompt]]\nnumber = 5\n", "5:", "given twice (first at line 1)"},
        {"long", longSource.c_str(), "3:", "4096 bytes long"},
        {"unmappable", "[[prompt]]\nnumber = 2\ntext = \"price 5€\"\n", "3:", "U+20AC"},
        {"control picture", "[[prompt]]\nnumber = 2\ntext = \"• item\"\n", "3:", "control byte \\u0007"},
        {"unknown key", "[[prompt]]\nnumber = 2\ncolor = 7\n", "3:", "unknown key 'color'"},
        {"backslash code in double quotes", "[[prompt]]\nnumber = 2\ntext = \"\\hYyellow\"\n", "3:",
         "unknown escape sequence '\\h' (in a \"double-quoted\" TOML string a backslash starts an escape: write the "
         "text in single quotes"},
        {"number zero", "[[prompt]]\nnumber = 0\n", "2:", "outside 1 to 65535"},
        {"colour range", "[[prompt]]\nnumber = 1\ncolour = 256\n", "3:", "outside 0 to 255"},
        {"no number", "[[prompt]]\ntext = \"x\"\n", "1:", "without a number"},
        {"header too long", longHeader.c_str(), "2:", "814 bytes"},
    };
    for (const BadSource& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "OLD.TWL", "previous");
        fs::path src = source(c.text, "BAD.toml");
        ToolRun run = twlc({"build", src.string(), "-o", (dir / "OLD.TWL").string()});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(src.string() + ":" + c.where), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir / "OLD.TWL"), "previous");
        EXPECT_FALSE(fs::exists(dir / "OLD.TLI"));
        std::size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir)) entries += e.path().filename() != "BAD.toml" && e.path().filename() != "OLD.TWL";
        EXPECT_EQ(entries, 0u) << "a temporary file was left behind";
    }
}

TEST_F(Twlc, DumpRefusesAFileCutShort) {
    FixtureFile file;
    file.prompts = generatedPrompts(5, 3);
    std::string bytes = file.bytes();
    // Dropping a single byte leaves four whole records and an incomplete fifth, which the message
    // must name.
    writeFile(dir / "CUT.TWL", bytes.substr(0, bytes.size() - 1));
    ToolRun run = twlc({"dump", (dir / "CUT.TWL").string()});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("record 5"), std::string::npos) << run.err;
}

// What check says about a language file and its index.
struct CheckCase {
    // The name is more than a label: the loop below compares it to choose the damage. Renaming a
    // case here without its comparison would test an undamaged file. "count too low" appears twice
    // because the same damage must produce two messages.
    const char* name;
    int exitCode;
    const char* says;
};

// The prompts the node message plug-in shows.
constexpr std::size_t kPluginPrompts[] = {4, 7, 68, 69, 70, 234};

// 234 prompts, those the plug-in shows among them with a text.
std::vector<FixturePrompt> pluginReadyPrompts() {
    std::vector<FixturePrompt> prompts = generatedPrompts(234, 11);
    // Prompts count from 1 and the vector from 0, hence n - 1. The text is set outright so that
    // these six are not empty whatever generatedPrompts gives them.
    for (std::size_t n : kPluginPrompts) prompts[n - 1].text = "prompt " + std::to_string(n);
    return prompts;
}

TEST_F(Twlc, CheckFindsWhatWouldMisleadThePlugIn) {
    const CheckCase cases[] = {
        {"sound", 0, "every prompt is found as numbered, the node message plug-in's (4, 7, 68, 69, 70, 234) among them"},
        {"no index", 0, "no index"},
        {"count too high", 1, "prompts 235 to 236 are never found"},
        {"count too low", 1, "prompts 234 to 234 are never found"},
        {"record past the end", 1, "record 234 at offset"},
        {"header cut short", 1, "header is cut short"},
        {"entry off a header", 1, "the entry for prompt 3 points at offset"},
        {"entries swapped", 1, "the entry for prompt 2 points at the record of prompt 4"},
        {"index short", 1, "holds 5 entries: prompts 6 to 234"},
        {"index one step older", 1, "older than the language file"},
        {"index same step", 0, "every prompt is found"},
        {"prompt 69 empty", 1, "problem: prompt 69 (shown for the prompt code ^K]xx6) is empty: the node message "
                               "plug-in shows nothing there\n"},
        {"count too low", 1, "problem: prompt 234 (at the end of the first line with a prompt code) is missing"},
        {"only 60 prompts", 1, "problem: prompt 68 (shown for the prompt code ^K]xx7) is missing"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        FixtureFile file;
        file.prompts = pluginReadyPrompts();
        if (name == "count too high") file.count = 236;
        if (name == "count too low") file.count = 233;
        if (name == "prompt 69 empty") file.prompts[68].text.clear();
        if (name == "only 60 prompts") file.prompts.resize(60);
        // The language file and the index are both made from the same prompts before either is
        // damaged, so the changes below make one disagree with the other.
        std::string bytes = file.bytes();
        std::string index = file.index();
        if (name == "record past the end") bytes.pop_back();
        if (name == "header cut short") bytes.resize(800);
        // Entries are four bytes wide, so prompt 3 starts at byte (3 - 1) * 4 = 8. Changing that
        // byte points the entry away from the start of a record.
        if (name == "entry off a header") index[8] = static_cast<char>(index[8] + 1);
        // Bytes 4 to 7 are prompt 2's entry and bytes 12 to 15 prompt 4's. After the swap both
        // still point at real records, just the wrong ones.
        if (name == "entries swapped") std::swap_ranges(index.begin() + 4, index.begin() + 8, index.begin() + 12);
        // Twenty bytes are five whole entries, which leaves prompts 6 to 234 without one.
        if (name == "index short") index.resize(20);
        // An index left by the case before would otherwise stand beside the file in "no index".
        fs::remove(dir / "CHECK.TLI");
        writeFile(dir / "CHECK.TWL", bytes);
        setModified(dir / "CHECK.TWL", kStepStart + 1);
        if (name != "no index") {
            writeFile(dir / "CHECK.TLI", index);
            setModified(dir / "CHECK.TLI", name == "index one step older" ? kStepStart - 2 : kStepStart);
        }
        ToolRun run = twlc({"check", (dir / "CHECK.TWL").string()});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

// Each of the plug-in's prompts missing or empty is a problem of its own.
TEST_F(Twlc, CheckNamesEveryPromptThePlugInShowsThatIsMissingOrEmpty) {
    FixtureFile file;
    // With 69 records, prompts 4, 7, 68 and 69 exist and are emptied, while 70 and 234 lie past
    // the end. One file thus shows both wordings, and the size test below keeps the loop inside
    // the vector.
    file.prompts = generatedPrompts(69, 5);
    for (std::size_t n : kPluginPrompts)
        if (n <= file.prompts.size()) file.prompts[n - 1].text.clear();
    writeFile(dir / "BARE.TWL", file.bytes());
    ToolRun run = twlc({"check", (dir / "BARE.TWL").string()});
    EXPECT_EQ(run.exitCode, 1);
    const std::string at = (dir / "BARE.TWL").string() + ": problem: ";
    // The whole output is compared, so the order of the problems matters and an extra line fails
    // the test. The missing index is a note, not a problem.
    EXPECT_EQ(run.out, at + "prompt 4 (the more prompt of display files) is empty: the node message plug-in shows nothing there\n" +
                           at + "prompt 7 (the press-Enter prompt) is empty: the node message plug-in shows nothing there\n" +
                           at + "prompt 68 (shown for the prompt code ^K]xx7) is empty: the node message plug-in shows nothing there\n" +
                           at + "prompt 69 (shown for the prompt code ^K]xx6) is empty: the node message plug-in shows nothing there\n" +
                           at + "prompt 70 (the closing prompt after the node message) is missing: the node message plug-in shows nothing there\n" +
                           at + "prompt 234 (at the end of the first line with a prompt code) is missing: the node message plug-in shows nothing there\n" +
                           (dir / "BARE.TWL").string() + ": note: no index beside it: prompts are found by reading from the front\n");
}

// A source or another text file given in place of a language file is named as
// what it is, not read as a damaged language file; index refuses it too.
TEST_F(Twlc, CheckAndIndexTellASourceOrTextFileFromALanguageFile) {
    const fs::path toml = source("[[prompt]]\nnumber = 69\ntext = \"Hello\"\n", "ENGLISH.toml");
    writeFile(dir / "NEWS.ANS", "\x1b[1;33mNews of the day\x1b[0m\r\n" + std::string(900, '-') + "\r\n\x1a");
    const struct {
        fs::path file;
        std::string says;
    } cases[] = {
        {toml, "a language source (TOML), not a language file: build it with twlc build " + toml.string() + " -o " +
                   (dir / "ENGLISH.TWL").string()},
        {dir / "NEWS.ANS", "a text file, not a language file (.TWL), which starts with a binary header of 815 bytes"},
    };
    for (const auto& c : cases) {
        ToolRun check = twlc({"check", c.file.string()});
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_EQ(check.out, c.file.string() + ": problem: " + c.says + "\n");
        ToolRun index = twlc({"index", c.file.string()});
        EXPECT_EQ(index.exitCode, 1);
        EXPECT_EQ(index.err, "twlc: " + c.file.string() + ": " + c.says + "\n");
        EXPECT_FALSE(fs::exists(fs::path(c.file).replace_extension(".TLI")));
    }
}

// A stale or wrong index is reported with the command that rebuilds it, and
// that command makes the index the plug-in trusts again.
TEST_F(Twlc, AStaleIndexIsRebuiltByTheCommandCheckNames) {
    FixtureFile file;
    file.prompts = pluginReadyPrompts();
    const fs::path language = dir / "ENGLISH.TWL";
    writeFile(language, file.bytes());
    // The size is right for 234 entries but the offsets are all zero, and the time set below is a
    // step too old, so the index is wrong in content as well as in age.
    writeFile(dir / "ENGLISH.TLI", std::string(234 * 4, '\0'));
    setModified(language, kStepStart);
    setModified(dir / "ENGLISH.TLI", kStepStart - 2);
    ToolRun stale = twlc({"check", language.string()});
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_NE(stale.out.find("note: rebuild the index from the language file: twlc index " + language.string() + "\n"),
              std::string::npos) << stale.out;

    ToolRun index = twlc({"index", language.string()});
    ASSERT_EQ(index.exitCode, 0) << index.err;
    EXPECT_EQ(index.out, (dir / "ENGLISH.TLI").string() + ": 234 entries, for " + language.string() + "\n");
    // The fixture's own writer says where each record stands; the N-th record is prompt N.
    EXPECT_EQ(readFile(dir / "ENGLISH.TLI"), file.index());
    ToolRun sound = twlc({"check", language.string()});
    EXPECT_EQ(sound.exitCode, 0) << sound.out;

    // A language file stamped in the future still gets an index the plug-in uses.
    setModified(language, std::time(nullptr) + 86400);
    ASSERT_EQ(twlc({"index", language.string()}).exitCode, 0);
    EXPECT_EQ(twlc({"check", language.string()}).exitCode, 0);
}

}  // namespace
