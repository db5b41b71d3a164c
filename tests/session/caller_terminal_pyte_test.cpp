// The caller's screen model against pyte (Debian's python3-pyte, a VT
// terminal emulator written by others). Every corpus file, shown as a display
// file through the output chain and sent as a node message's raw text, and
// the example BBS's delivery, on both builds: pyte reads the bytes the
// caller's line carried (the glyph bytes mapped to their glyphs, as the
// screen draws them) through tests/support/pyte_screen.py, and its screen text
// must be ours. Where a VT and the caller's DOS terminal differ by design,
// the table below names the code and the reason, and pyte is told to follow
// the DOS terminal for that code alone; an entry that no longer makes a
// difference fails the test. The raw view of the same bytes is read by pyte
// too, following nothing: where it shows nothing with its visible escape, a
// VT on the sysop's side sees our screen (the raw view itself says the CR LF
// of the caller's wrap after column 80 and the ESC[H of ESC[2J).
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/core/caller/CallerCodeReader.h"
#include "host/core/caller/CrLfTranslator.h"
#include "toolbase/Cp437.h"
#include "tests/session/example_bbs_fixture.h"
#include "tests/support/CallerRuns.h"
#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"
#include "host/core/caller/RawView.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kVisibleEscape = "\xe2\x90\x9b";   // U+241B in the raw view

fs::path pyteScript() { return fs::path(__FILE__).parent_path().parent_path() / "support" / "pyte_screen.py"; }

struct ByDesign {
    const char* code;
    const char* follow;   // pyte_screen.py's --follow for it
    const char* reason;
};

const ByDesign kByDesign[] = {
    {"a glyph in column 80", "wrap-at-once",
     "the PC BIOS's teletype output, under ANSI.SYS, moves the cursor to the next line as soon as the last "
     "column is written; a VT (pyte) holds it in column 80 until the next glyph, so a CR LF after a full row "
     "is one line break there and two here"},
    {"ESC[2J", "home-on-erase", "ANSI.SYS clears the screen and homes the cursor; a VT leaves the cursor where it is"},
    {"ESC followed by a byte other than [", "lone-escape",
     "ANSI.SYS knows only ESC [ and draws any other ESC as its glyph; a VT reads ESC c, ESC 7 and the like"},
    {"ESC[r (scroll region)", "ignore-csi:r", "not a DOS terminal's code: it does nothing; pyte sets the scroll margins"},
    {"ESC[L (insert lines)", "ignore-csi:L", "not a DOS terminal's code: it does nothing; pyte inserts lines"},
};

// The caller's line as pyte is given it: the bytes the caller's terminal
// draws as glyphs become those glyphs, the rest stays as it is.
std::string pyteText(const std::string& line) {
    std::string text;
    for (char c : line) {
        const auto b = static_cast<std::uint8_t>(c);
        const bool glyph = callerByteOf(b) == CallerByte::Glyph;
        Cp437::appendUtf8(text, Cp437::toUnicode(b, glyph ? Cp437::Controls::Glyphs : Cp437::Controls::Plain));
    }
    return text;
}

struct Compared {
    std::string name;
    fs::path pyteInput;
    std::vector<std::string> screen;   // ours
};

using Screens = std::map<std::string, std::vector<std::string>>;

// pyte's screens of the inputs, following the DOS terminal for these codes.
Screens pyteScreens(const std::vector<Compared>& inputs, const std::vector<std::string>& follow) {
    ToolRequest request;
    request.program = kPython;
    // pyte reads a few MiB at its own pace, slowly on a loaded machine (and
    // several run at once): the watchdog is there for a hang only.
    request.watchdogSeconds = 900;
    request.args = {pyteScript().string()};
    for (const std::string& f : follow) request.args.insert(request.args.end(), {"--follow", f});
    for (const Compared& input : inputs) request.args.push_back(input.pyteInput.string());
    const ToolOutcome outcome = runTool(request);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    Screens screens;
    std::vector<std::string>* current = nullptr;
    std::size_t from = 0;
    for (std::size_t at = outcome.out.find('\n'); at != std::string::npos; at = outcome.out.find('\n', from)) {
        const std::string line = outcome.out.substr(from, at - from);
        from = at + 1;
        if (line.rfind("== ", 0) == 0) current = &screens[line.substr(3)];
        else if (current != nullptr) current->push_back(line);
    }
    return screens;
}

std::vector<std::string> followAllBut(const ByDesign* left) {
    std::vector<std::string> follow;
    for (const ByDesign& d : kByDesign)
        if (&d != left) follow.push_back(d.follow);
    return follow;
}

// The inputs that pyte's screens do not show as ours.
std::vector<std::string> differing(const std::vector<Compared>& inputs, const Screens& screens) {
    std::vector<std::string> names;
    for (const Compared& input : inputs) {
        const auto found = screens.find(input.pyteInput.string());
        if (found == screens.end() || found->second != input.screen) names.push_back(input.name);
    }
    return names;
}

std::string firstDifference(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
    for (std::size_t row = 0; row < std::max(ours.size(), theirs.size()); ++row) {
        const std::string a = row < ours.size() ? ours[row] : "(none)";
        const std::string b = row < theirs.size() ? theirs[row] : "(none)";
        if (a != b) return "row " + std::to_string(row + 1) + "\n  ours: " + a + "\n  pyte: " + b;
    }
    return "";
}

class CallerTerminalPyte : public ::testing::Test {
protected:
    // One run on both builds: they must have sent the same and shown the same.
    void add(const std::string& name, const RunResult& native, const RunResult& image) {
        EXPECT_EQ(native.transcript, image.transcript) << name;
        EXPECT_EQ(native.screen, image.screen) << name;
        const fs::path file = drive_.hostPath("pyte" + std::to_string(inputs_.size()) + ".txt");
        std::ofstream(file, std::ios::binary) << pyteText(CrLfTranslator::of(native.transcript));
        inputs_.push_back({name, file, native.screen});
        const std::string raw = RawView::of(native.transcript);
        if (raw.find(kVisibleEscape) != std::string::npos) {
            ++rawViewsWithEscapes_;
            return;
        }
        const fs::path rawFile = drive_.hostPath("raw" + std::to_string(rawViews_.size()) + ".txt");
        std::ofstream(rawFile, std::ios::binary) << raw;
        rawViews_.push_back({name + ", its raw view", rawFile, native.screen});
    }

    TempDrive drive_;
    std::vector<Compared> inputs_;
    std::vector<Compared> rawViews_;     // those without a visible escape
    std::size_t rawViewsWithEscapes_ = 0;
};

TEST_F(CallerTerminalPyte, PyteShowsWhatOurModelShowsButForTheNamedCodes) {
    std::error_code ec;
    ASSERT_TRUE(fs::is_regular_file(kPython, ec)) << "no python3 (scripts/setup.sh installs python3-pyte)";
    const std::vector<fs::path> corpus = corpusFiles();
    if (corpus.empty()) GTEST_SKIP() << "no display file corpus at " << corpusDirectory();
    for (const fs::path& file : corpus) {
        const std::string bytes = fileText(file);
        const std::string name = file.lexically_relative(corpusDirectory()).string();
        add(name + " shown", renderInProcess(bytes, Build::Native), renderInProcess(bytes, Build::Image));
        add(name + " as a node message", nodeMessageInProcess(bytes, Build::Native),
            nodeMessageInProcess(bytes, Build::Image));
    }
    const BothRuns example = runOnBothBuilds([](const TempDrive& drive, BbsSetup& setup) { examplebbs::prepare(drive, setup); });
    add("the example BBS's delivery", example.native.result, example.image.result);

    // pyte reads everything once for each set of codes followed, all at once.
    std::future<Screens> followingAllRun =
        std::async(std::launch::async, [this] { return pyteScreens(inputs_, followAllBut(nullptr)); });
    std::future<Screens> plainRun = std::async(std::launch::async, [this] { return pyteScreens(inputs_, {}); });
    std::future<Screens> rawRun =
        std::async(std::launch::async, [this] { return pyteScreens(rawViews_, {}); });
    std::vector<std::future<Screens>> allButOne;
    for (const ByDesign& entry : kByDesign)
        allButOne.push_back(std::async(std::launch::async, [this, &entry] { return pyteScreens(inputs_, followAllBut(&entry)); }));

    const Screens followingAll = followingAllRun.get();
    for (const Compared& input : inputs_) {
        const auto found = followingAll.find(input.pyteInput.string());
        ASSERT_NE(found, followingAll.end()) << input.name;
        EXPECT_EQ(input.screen, found->second) << input.name << ": " << firstDifference(input.screen, found->second);
    }
    std::map<std::string, std::vector<std::string>> differencesByCode;
    for (std::size_t i = 0; i < std::size(kByDesign); ++i) {
        const std::vector<std::string> names = differing(inputs_, allButOne[i].get());
        EXPECT_FALSE(names.empty()) << kByDesign[i].code << " no longer makes pyte differ: " << kByDesign[i].reason;
        differencesByCode[kByDesign[i].code] = names;
    }
    const std::vector<std::string> plainPyte = differing(inputs_, plainRun.get());
    const Screens rawScreens = rawRun.get();
    for (const Compared& input : rawViews_) {
        const auto found = rawScreens.find(input.pyteInput.string());
        ASSERT_NE(found, rawScreens.end()) << input.name;
        EXPECT_EQ(input.screen, found->second) << input.name << ": " << firstDifference(input.screen, found->second);
    }
    // The figures, for whoever reads the log.
    std::cout << "compared with pyte: " << inputs_.size() << " runs on both builds (" << corpus.size()
              << " corpus files shown and as node messages, and the example); differing with no code followed: "
              << plainPyte.size() << "\n";
    for (const auto& [code, names] : differencesByCode) {
        std::cout << "  differing when pyte reads " << code << " its own way: " << names.size() << ":";
        for (const std::string& name : names) std::cout << " " << name << ";";
        std::cout << "\n";
    }
    std::cout << "raw views compared with pyte: " << rawViews_.size() << " (" << rawViewsWithEscapes_
              << " more show a code outside the table with a visible escape)\n";
}

}  // namespace
}  // namespace tarn::test
