// The terminal page in a real browser: headless Chromium (Debian's) opens
// tarnhost serve --web's page, the caller types at the prompts there, and the
// page's 25 rows (the text xterm.js's DOM renderer writes, as a screen reader
// reads it, and the colours it gives each cell) equal the host's own screen
// model of the same session cell by cell, glyphs included: on the example BBS,
// on codes where a VT and the DOS terminal differ, and with corpus display
// files as its bulletin (read in place from ../shared/corpus), on both builds.
// Then the page's reader on the raw bytes of every corpus file as a line. A
// screenshot of the example's page is kept in the build
// (tests/serve/artifacts/) for a look.
#include <fstream>

#include <boost/beast/core/detail/base64.hpp>

#include "host/core/caller/CallerTerminal.h"
#include "host/core/caller/CrLfTranslator.h"
#include "host/core/caller/KeySource.h"
#include "runtime/HostData.h"
#include "tests/serve/HeadlessChromium.h"
#include "tests/serve/serve_fixture.h"
#include "tests/support/CallerRuns.h"
#include "toolbase/Cp437.h"

namespace tarn::test::serve {
namespace {

// The rows of the terminal in the element the selector names, as text.
std::string rowsScript(const std::string& selector) {
    return "Array.from(document.querySelectorAll('" + selector + " .xterm-rows > div')).map(r => r.textContent)";
}
const std::string kRows = rowsScript("#screen");

// Each row's cells as xterm.js's DOM renderer colours them: the palette
// index of the foreground and background (-1 for the theme's own, light grey
// on black) and whether the cell blinks (the page's italic).
std::string coloursScript(const std::string& selector) {
    return R"((() => Array.from(document.querySelectorAll(')" + selector + R"( .xterm-rows > div')).map(row => {
  const cells = [];
  for (const node of row.childNodes) {
    const names = node.nodeType === 1 ? node.className : '';
    const fg = /xterm-fg-(\d+)/.exec(names), bg = /xterm-bg-(\d+)/.exec(names);
    for (const ch of node.textContent)
      cells.push([fg ? Number(fg[1]) : -1, bg ? Number(bg[1]) : -1, /xterm-italic/.test(names)]);
  }
  return cells;
}))())";
}

// The palette index (ANSI's order, bright ones 8 to 15) of a PC colour.
int ansiOf(int pc) {
    static constexpr int kAnsiOfPc[] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsiOfPc[pc & 7] + ((pc & 8) != 0 ? 8 : 0);
}

struct Case {
    std::string name;
    std::string bulletin;   // a corpus file as TXT\BULLETIN.ANS, or empty for the example's own
    std::string bytes;      // else these bytes as the bulletin, if any
};

// Where a VT would draw otherwise than the DOS terminal, and codes only a VT
// would act on: the control bytes' glyphs (those the display code leaves
// alone: ^A to ^E, ^G, ^L, ^W and ^Z are its codes, ^V and ^Y AVATAR's), a lone ESC, a glyph in column 80
// and the CR LF after it, ESC[2J homing, SGR 4, 7 and 8 and blink, a window
// title, a status query, a reset, the alternate screen, a scroll region,
// 256 colours, an over-long and a broken sequence.
std::string codesThatDiffer() {
    using namespace std::string_literals;
    std::string bytes = "\x1b[2Jhome after ESC[2J\r\nglyphs \x06\x0b\x0e\x0f\x10\x11\x12\x13\x14\x15\x18"s +
                        "\x1c\x1d\x1e\x1f\x7f lone \x1bx escape\r\n";
    bytes += std::string(80, '=') + "\r\nafter a full row\r\n";
    bytes += "\x1b[4munderline is blue\x1b[0m \x1b[31;7mreverse\x1b[0m \x1b[8mconcealed\x1b[0m \x1b[5mblink\x1b[0m\r\n";
    bytes += "title\x1b]0;a window title\x07 query\x1b[6n reset\x1b" "c alt\x1b[?1049h region\x1b[5;10r";
    bytes += " colour\x1b[38;5;196m256\x1b[0m long\x1b[" + std::string(200, '1') + "m broken\x1b[12\x01x\r\n";
    bytes += "\x1b[s\x1b[20;70Hsaved\x1b[u restored\r\n";
    bytes += "\x1b[?7l" + std::string(85, '-') + "\x1b[?7h\r\n";
    return bytes;
}

std::vector<Case> cases() {
    std::vector<Case> all{{"example", "", ""}, {"codes_that_differ", "", codesThatDiffer()}};
    for (const char* file : {"APAM-EXOTICAADD.ANS", "anst-rorschach.ans", "blademaster_issue136.ans", "fuel25-mem.ans", "cpbug2.ans",
                             "iniquity/4d-iniq1.ans"})
        all.push_back({file, file, ""});
    return all;
}

// The tree as the case has it: the corpus file or the bytes as the bulletin, shown without
// page pausing (so that the same two keys answer the same two prompts).
void prepareTree(const ExampleTree& tree, const Case& c) {
    if (c.bulletin.empty() && c.bytes.empty()) return;
    tree.drive().write("TXT\\BULLETIN.ANS", c.bytes.empty() ? fileText(corpusDirectory() / c.bulletin) : c.bytes);
    std::string settings = fileText(tree.drive().root() / "tarnhost.toml");
    const std::string paused = "flags = [\"ansi\", \"pause\"]";
    settings.replace(settings.find(paused), paused.size(), "flags = [\"ansi\"]");
    tree.drive().write("tarnhost.toml", settings);
}

// A caller who types only when the plug-in waits, as the test does in the
// page (at each prompt, once it shows): the display's keyboard polls find none.
class KeysAtPrompts : public KeySource {
public:
    std::optional<std::uint16_t> waitKey(std::size_t, std::string& why) override {
        if (next_ < keys_.size()) return keys_[next_++];
        why = "the caller's keys have run out";
        return std::nullopt;
    }
    std::optional<std::uint16_t> pollKey(std::size_t) override { return std::nullopt; }
    std::vector<std::uint16_t> takeUnread() override { return {keys_.begin() + static_cast<long>(next_), keys_.end()}; }

private:
    std::vector<std::uint16_t> keys_{' ', '\r'};
    std::size_t next_ = 0;
};

// What the host's model of the same session shows: the run with the same
// keys through the session API, as tarnhost run makes it.
RunResult referenceOf(const Case& c, const std::string& build) {
    const ExampleTree copy;
    prepareTree(copy, c);
    BbsSetup setup = copy.setup();
    setup.host.driveC = copy.drive().root();
    if (!c.bulletin.empty() || !c.bytes.empty()) setup.userFlags = static_cast<std::uint16_t>(setup.userFlags & ~host::USER_PAUSE);
    setup.host.keys.clear();
    setup.keySource = [] { return std::make_unique<KeysAtPrompts>(); };
    setup.host.keepCallLog = false;
    return Session::runOnce(setup, buildOf(build));
}

std::u32string utf32(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k) c = c << 6 | (utf8[i + k] & 0x3F);
        out += c;
        i += length;
    }
    return out;
}

// The page's rows and colours (the terminal in the element the selector
// names) against the host's screen model, cell by cell.
struct ScreenComparison {
    std::size_t cells = 0, glyphsDiffering = 0, coloursDiffering = 0;
    std::string shown;   // the first differing cells
    std::string summary() const {
        return std::to_string(cells) + " cells compared: " + std::to_string(glyphsDiffering) + " glyphs and " +
               std::to_string(coloursDiffering) + " colours differ";
    }
};

ScreenComparison compareScreen(HeadlessChromium& browser, const std::string& selector, const std::vector<ScreenRow>& model) {
    ScreenComparison result;
    const nlohmann::json rows = browser.evaluate(rowsScript(selector));
    const nlohmann::json colours = browser.evaluate(coloursScript(selector));
    if (!rows.is_array() || rows.size() != 25u || !colours.is_array() || colours.size() != 25u || model.size() != 25u) {
        result.shown = "no screen: " + rows.dump();
        result.glyphsDiffering = 2000;
        return result;
    }
    for (int row = 1; row <= 25; ++row) {
        std::u32string pageRow = utf32(rows[row - 1].get<std::string>());
        for (char32_t& ch : pageRow)
            if (ch == U'\u00a0') ch = U' ';   // the DOM renderer's blank
        pageRow.resize(80, U' ');
        for (int column = 1; column <= 80; ++column) {
            const ScreenCell cell = model[row - 1][column - 1];
            char32_t expected = Cp437::toUnicode(cell.character, Cp437::Controls::Glyphs);
            if (expected == U'\u00a0') expected = U' ';
            ++result.cells;
            // The colours: the background of every cell, the foreground and
            // blink where a glyph shows. A row's blank end is left out of the
            // DOM: the theme's colours there.
            const auto& rowColours = colours[row - 1];
            const nlohmann::json c = static_cast<std::size_t>(column) <= rowColours.size()
                                         ? rowColours[column - 1]
                                         : nlohmann::json::array({-1, -1, false});
            const int fg = c[0].get<int>() < 0 ? 7 : c[0].get<int>(), bg = c[1].get<int>() < 0 ? 0 : c[1].get<int>();
            const bool blank = expected == U' ';
            if (bg != ansiOf((cell.attribute >> 4) & 7) ||
                (!blank && (fg != ansiOf(cell.attribute & 0x0F) || c[2].get<bool>() != ((cell.attribute & 0x80) != 0)))) {
                if (++result.coloursDiffering <= 10)
                    result.shown += "row " + std::to_string(row) + " column " + std::to_string(column) + ": attribute " +
                                    std::to_string(cell.attribute) + ", page " + c.dump() + "\n";
            }
            if (pageRow[column - 1] == expected) continue;
            if (++result.glyphsDiffering <= 10) {
                std::string host = Cp437::toUtf8(std::string(1, static_cast<char>(cell.character)));
                std::string page;
                Cp437::appendUtf8(page, pageRow[column - 1]);
                result.shown += "row " + std::to_string(row) + " column " + std::to_string(column) + ": host " + host +
                                ", page " + page + "\n";
            }
        }
    }
    return result;
}

class ServeBrowser : public ::testing::TestWithParam<std::tuple<std::string, Case>> {};

TEST_P(ServeBrowser, ThePageShowsTheHostsScreenCellByCell) {
    const auto& [build, c] = GetParam();
    if (!c.bulletin.empty() && !std::filesystem::exists(corpusDirectory() / c.bulletin))
        GTEST_SKIP() << "no corpus at " << corpusDirectory();
    const ExampleTree tree;
    prepareTree(tree, c);
    ServeProcess server(serveArgs(tree, build, {"--web", "127.0.0.1:0"}));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    HeadlessChromium browser;
    ASSERT_TRUE(browser.ready()) << browser.failure();
    ASSERT_TRUE(browser.navigate("http://127.0.0.1:" + std::to_string(server.webPort()) + "/"));
    // The keys go in at the page, as a caller presses them.
    const std::string rowsHold = "(" + kRows + ").join('\\n').includes";
    ASSERT_TRUE(browser.waitUntil(rowsHold + "('" + std::string(kReadOn) + "')")) << browser.evaluate(kRows).dump();
    ASSERT_TRUE(browser.press(" "));
    ASSERT_TRUE(browser.waitUntil(rowsHold + "('" + std::string(kPressEnter) + "')")) << browser.evaluate(kRows).dump();
    ASSERT_TRUE(browser.press("Enter"));
    ASSERT_TRUE(browser.waitUntil("window.tarnLine && window.tarnLine.closed")) << browser.evaluate(kRows).dump();
    // What was written drawn: the renderer writes the rows at the next frames.
    browser.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))");
    ASSERT_TRUE(server.waitForSessions(1));
    EXPECT_TRUE(contains(server.sessionLines()[0], ": the run ended")) << server.sessionLines()[0];

    const RunResult reference = referenceOf(c, build);
    ASSERT_TRUE(reference.ok) << reference.failure;
    EXPECT_EQ(browser.evaluate("window.tarnLine.received"),
              std::string(kLineStart).size() + CrLfTranslator::of(reference.transcript).size());
    const ScreenComparison compared = compareScreen(browser, "#screen", reference.screenCells);
    std::cout << "[ figures ] " << build << " " << c.name << ": " << compared.summary() << "\n";
    EXPECT_EQ(compared.cells, 2000u);
    EXPECT_EQ(compared.glyphsDiffering, 0u) << compared.shown;
    EXPECT_EQ(compared.coloursDiffering, 0u) << compared.shown;

    if (c.name == "example") {
        const std::filesystem::path artifacts = std::filesystem::path(builtTarnhost()).parent_path().parent_path() /
                                                "tests" / "serve" / "artifacts";
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(browser.screenshot(artifacts / ("web-page-" + build + ".png"), "#screen"));
    }
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<std::string, Case>>& info) {
    std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ServeBrowser,
                         ::testing::Combine(::testing::Values("image", "native"), ::testing::ValuesIn(cases())), caseName);

// The page's reader and xterm.js on the line's bytes themselves, without the
// plug-in between (which reads a display file's codes and sends its own): in
// the page, a second terminal of the page's settings is fed the bytes through
// the page's DosAnsiReader, and its screen is the host's model of the same
// bytes, cell by cell, colours included. The codes of codesThatDiffer and
// every corpus file, as the bytes of a line (^Z and what follows included).
struct LineCase {
    std::string name;
    std::filesystem::path file;   // a corpus file, or empty for codesThatDiffer
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

std::vector<LineCase> lineCases() {
    std::vector<LineCase> all{{"codes_that_differ", {}}};
    for (const std::filesystem::path& file : corpusFiles())
        all.push_back({std::filesystem::relative(file, corpusDirectory()).string(), file});
    return all;
}

// Feeds the line's bytes (base64) to a new terminal in #direct, as the page
// feeds its own, and resolves once they are drawn.
constexpr const char* kFeed = R"((async (line) => {
  const bytes = Uint8Array.from(atob(line), (c) => c.charCodeAt(0));
  const place = document.createElement('div');
  place.id = 'direct';
  document.body.appendChild(place);
  await document.fonts.load('16px "PxIBMVGA8"');
  const term = new Terminal({cols: COLUMNS, rows: ROWS, fontFamily: '"PxIBMVGA8", monospace', fontSize: 16,
    lineHeight: 1, theme: THEME, scrollback: 0, drawBoldTextInBrightColors: false, fontWeightBold: 'normal',
    minimumContrastRatio: 1, convertEol: false});
  term.open(place);
  await new Promise((done) => term.write(new DosAnsiReader().feed(bytes), done));
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return true;
}))";

class PageReader : public ::testing::TestWithParam<LineCase> {};

TEST_P(PageReader, DrawsTheLinesBytesAsTheHostsModel) {
    const LineCase& c = GetParam();
    const std::string bytes = c.file.empty() ? codesThatDiffer() : fileText(c.file);
    // A tree whose node has no message: the page's own session shows nothing.
    const ExampleTree tree;
    std::filesystem::remove(tree.drive().hostPath(kNode1Message));
    ServeProcess server(serveArgs(tree, "native", {"--web", "127.0.0.1:0"}));
    ASSERT_NE(server.webPort(), 0) << server.errors();
    HeadlessChromium browser;
    ASSERT_TRUE(browser.ready()) << browser.failure();
    ASSERT_TRUE(browser.navigate("http://127.0.0.1:" + std::to_string(server.webPort()) + "/"));
    ASSERT_TRUE(browser.waitUntil("typeof DosAnsiReader === 'function' && typeof THEME === 'object'"));
    const std::string line = CrLfTranslator::of(bytes);
    std::string encoded(boost::beast::detail::base64::encoded_size(line.size()), '\0');
    encoded.resize(boost::beast::detail::base64::encode(encoded.data(), line.data(), line.size()));
    ASSERT_EQ(browser.evaluate(std::string(kFeed) + "(" + nlohmann::json(encoded).dump() + ")"), true);

    CallerTerminal model;
    model.send(bytes);
    const ScreenComparison compared = compareScreen(browser, "#direct", model.screenRows());
    std::cout << "[ figures ] line " << c.name << ": " << compared.summary() << "\n";
    EXPECT_EQ(compared.cells, 2000u);
    EXPECT_EQ(compared.glyphsDiffering, 0u) << compared.shown;
    EXPECT_EQ(compared.coloursDiffering, 0u) << compared.shown;
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

INSTANTIATE_TEST_SUITE_P(CorpusAndCodes, PageReader, ::testing::ValuesIn(lineCases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
}  // namespace tarn::test::serve
