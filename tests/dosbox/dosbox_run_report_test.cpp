// The report after a run names what the plug-in looked for and did not find:
// the language file, each display file and its variant, a node message
// directory the tree lacks, the caller's keys never read. tarnhost run on both
// builds and tarnhost dosbox print it in the same words and order.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "tests/dosbox/dosbox_fixture.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

fs::path sourceExample() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "bbs"; }
fs::path builtLanguage() {
    // build/tests/dosbox/dosbox_tests: the build puts the example's language files in build/examples/bbs/LANG.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "examples" / "bbs" / "LANG";
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The example tree with its built language files; each case changes it.
struct ReportCase {
    const char* name;
    std::function<void(const TempDrive&)> change;
    const char* keys;
    std::vector<std::string> expected;   // lines the report holds, in this order
    const char* options = "";            // more options for run and dosbox
};

// A bulletin longer than a screen but shorter than two: on a blank screen with
// the cursor at the top left its lines reach no more prompt.
std::string longerThanAScreen() {
    std::string text;
    for (int line = 1; line <= 30; ++line) text += "line " + std::to_string(line) + " of a long bulletin\r\n";
    return text;
}

const std::string kSettings = readAll(sourceExample() / "tarnhost.toml");

void replaceInSettings(const TempDrive& tree, const std::string& from, const std::string& to) {
    std::string settings = kSettings;
    settings.replace(settings.find(from), from.size(), to);
    tree.write("tarnhost.toml", settings);
}

const ReportCase kCases[] = {
    {"everything there", nullptr, " \\r",
     {"node message file C:\\DOROZ\\node1.ra (DOROZ): delivered and deleted (149 bytes)",
      "language file C:\\LANG\\ENGLISH.TWL: used, its prompts found through ENGLISH.TLI",
      "display file C:\\TXT\\BULLETIN: .ANS shown", "keyboard buffer: Enter (0x000d)"}},
    {"a wrong language name", [](const TempDrive& t) { replaceInSettings(t, "\"ENGLISH\"", "\"GERMAN\""); }, " \\r",
     {"language file C:\\LANG\\GERMAN.TWL: not there, so no prompt was shown (the directory holds ENGLISH.TWL)"}},
    {"the display file missing",
     [](const TempDrive& t) {
         for (const char* variant : {"ANS", "ASC", "AVT"}) fs::remove(t.hostPath(std::string("TXT\\BULLETIN.") + variant));
     },
     " \\r", {"display file C:\\TXT\\BULLETIN: none of .ANS/.ASC there"}},
    {"a display directory the tree lacks", [](const TempDrive& t) { replaceInSettings(t, "3 = 'C:\\TXT'", "3 = 'C:\\TEXT'"); },
     " \\r", {"display file C:\\TEXT\\BULLETIN: none of .ANS/.ASC there (C:\\TEXT is no directory of the tree)"}},
    {"a misspelt DOROZ", [](const TempDrive& t) { replaceInSettings(t, "DOROZ = 'C:\\DOROZ'", "DOROZ = 'C:\\DOROX'"); },
     "\\r",
     {"node message file C:\\DOROX\\node1.ra (DOROZ): not there (C:\\DOROX is no directory of the tree)",
      "node message file C:\\TARNWICK\\node1.ra (TARNWICK): not there"}},
    {"a stale index",
     [](const TempDrive& t) {
         t.setModified("LANG\\ENGLISH.TWL", localTime(2026, 12, 1, 12, 0, 0));
         t.setModified("LANG\\ENGLISH.TLI", localTime(2026, 11, 1, 12, 0, 0));
     },
     " \\r",
     {"language file C:\\LANG\\ENGLISH.TWL: used, read from the front (ENGLISH.TLI is older, so it is not trusted; "
      "twlc index rebuilds it)"}},
    {"an empty language file", [](const TempDrive& t) { t.write("LANG\\ENGLISH.TWL", ""); }, " \\r",
     {"language file C:\\LANG\\ENGLISH.TWL: there, but 0 bytes, shorter than a language file's header of 815, so no "
      "prompt was shown"}},
    {"no display file directory set", [](const TempDrive& t) { replaceInSettings(t, "3 = 'C:\\TXT'", "4 = 'C:\\TXT'"); },
     " \\r",
     {"display file BULLETIN: none of .ANS/.ASC there (host directory 3, the display files' directory, is not set: "
      "give it in tarnhost.toml's [directories], such as 3 = 'C:\\TXT')"}},
    {"the language source saved as the language file",
     [](const TempDrive& t) { t.write("LANG\\ENGLISH.TWL", readAll(sourceExample() / "lang" / "ENGLISH.toml")); }, " \\r",
     {"language file C:\\LANG\\ENGLISH.TWL: there, but a language source (TOML), not a language file: rename it to "
      "ENGLISH.toml and build it with twlc build ENGLISH.toml -o ENGLISH.TWL, so no prompt was shown"}},
    {"a language file without the more prompt and the closing prompt",
     [](const TempDrive& t) {
         // Prompts 4 and 70 built empty from the example's own source.
         std::string source = readAll(sourceExample() / "lang" / "ENGLISH.toml");
         for (const char* number : {"number = 4\n", "number = 70\n"}) {
             const std::size_t text = source.find("\ntext = ", source.find(number));
             source.replace(text, source.find('\n', text + 1) - text, "\ntext = \"\"");
         }
         t.write("english.toml", source);
         const fs::path twlc = builtLanguage().parent_path().parent_path().parent_path() / "tools" / "twlc" / "twlc";
         ASSERT_EQ(std::system((quoted(twlc.string()) + " build " + quoted(t.hostPath("english.toml").string()) + " -o " +
                                quoted(t.hostPath("LANG\\ENGLISH.TWL").string()) + " >/dev/null").c_str()), 0);
     },
     " \\r",
     {"language file C:\\LANG\\ENGLISH.TWL: there, but it lacks the plug-in's prompts 4 (the more prompt of display "
      "files) and 70 (the closing prompt after the node message), so nothing is shown there (twlc check names what is "
      "wrong)"}},
    // The copy keeps the files' times, so its index is as stale as the tree's.
    {"a stale index, run on a copy",
     [](const TempDrive& t) {
         t.setModified("LANG\\ENGLISH.TWL", localTime(2026, 12, 1, 12, 0, 0));
         t.setModified("LANG\\ENGLISH.TLI", localTime(2026, 11, 1, 12, 0, 0));
     },
     " \\r",
     {"language file C:\\LANG\\ENGLISH.TWL: used, read from the front (ENGLISH.TLI is older, so it is not trusted; "
      "twlc index rebuilds it)"},
     "--copy"},
    // Both hosts start the caller on a blank screen with the cursor at the
    // top left: no more prompt comes to take the caller's Enter.
    {"a display file longer than a screen",
     [](const TempDrive& t) {
         for (const char* variant : {"ASC", "AVT"}) fs::remove(t.hostPath(std::string("TXT\\BULLETIN.") + variant));
         t.write("TXT\\BULLETIN.ANS", longerThanAScreen());
     },
     " \\r", {"display file C:\\TXT\\BULLETIN: .ANS shown", "keyboard buffer: Enter (0x000d)"}},
    {"keys the plug-in never read", nullptr, " \\rxyz",
     {"display file C:\\TXT\\BULLETIN: .ANS shown",
      "caller's keys never read: 'x' (0x0078), 'y' (0x0079), 'z' (0x007a)"}},
};

// One test a case, so that the cases, each run on both builds and under DOS,
// run side by side.
class RunReport : public ::testing::TestWithParam<std::size_t> {
protected:
    Outcome tarnhost(const std::string& arguments) {
        const fs::path out = scratch_.hostPath("out.txt"), err = scratch_.hostPath("err.txt");
        const std::string command = quoted(TW_TEST_TARNHOST) + " " + arguments + " >" + quoted(out.string()) + " 2>" +
                                    quoted(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        Outcome o;
        if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
        o.out = readAll(out);
        o.err = readAll(err);
        return o;
    }
    static void prepare(const TempDrive& tree) {
        tree.write("tarnhost.toml", kSettings);
        for (const char* name : {"DOROZ\\node1.ra", "TARNWICK\\node2.ra", "TXT\\BULLETIN.ANS", "TXT\\BULLETIN.ASC",
                                 "TXT\\BULLETIN.AVT", "TXT\\WELCOME.ASC"}) {
            std::string relative = name;
            for (char& c : relative) c = c == '\\' ? '/' : c;
            tree.write(name, readAll(sourceExample() / relative));
        }
        for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
            tree.write(std::string("LANG\\") + name, readAll(builtLanguage() / name));
    }
    TempDrive scratch_;
};

TEST_P(RunReport, NamesWhatThePlugInLookedForAlikeOnBothBuildsAndUnderDos) {
    const bool withDos = !dosboxMissing();
    const ReportCase& c = kCases[GetParam()];
    std::vector<std::vector<std::string>> reports;
    for (const char* where : {"run --build native", "run --build image", "dosbox"}) {
        if (std::string(where) == "dosbox" && !withDos) continue;
        const TempDrive tree;
        prepare(tree);
        if (c.change) c.change(tree);
        const Outcome o = tarnhost(std::string(where) + " --bbs " + quoted(tree.root().string()) + " " + c.options +
                                   " --show none --keys " + quoted(c.keys));
        EXPECT_EQ(o.exitCode, 0) << where << "\n" << o.err;
        std::vector<std::string> lines = linesOf(o.out);
        std::size_t next = 0;
        for (const std::string& wanted : c.expected) {
            auto found = std::find(lines.begin() + static_cast<long>(next), lines.end(), wanted);
            EXPECT_NE(found, lines.end()) << where << ": no line, or out of order: " << wanted << "\n" << o.out;
            if (found != lines.end()) next = static_cast<std::size_t>(found - lines.begin()) + 1;
        }
        // Under DOS the caller's keys wait in the BIOS buffer, where the
        // unread ones stay: that line alone may differ.
        if (!lines.empty() && lines.back().rfind("keyboard buffer: ", 0) == 0) lines.pop_back();
        reports.push_back(lines);
    }
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_EQ(reports[i], reports[0]) << "report " << i;
}

// The case's words as the test's name: "a stale index" is AStaleIndex.
std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name;
    bool wordStart = true;
    for (const char* p = kCases[info.param].name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
        wordStart = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunReport, ::testing::Range<std::size_t>(0, std::size(kCases)), caseName);

}  // namespace
}  // namespace tarn::test
