// tarnhost's pictures of the caller's screen as a user makes them: --png and
// --png-session on render and run, the same picture from both builds, the
// corpus's ANSI art against Debian's ansilove tool cell by cell, and bad places
// for a picture (exit code 2, nothing left behind, the plug-in not run).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/picture/ScreenPicture.h"
#include "host/session/Session.h"
#include "tests/support/CallerRuns.h"
#include "tests/support/PngPixels.h"
#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

constexpr int kBadPicturePath = 2;
constexpr int kCellWidth = ScreenPicture::kCellWidth;
constexpr int kCellHeight = ScreenPicture::kCellHeight;

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory, to see that a failed command left nothing there.
std::set<std::string> namesIn(const fs::path& directory) {
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec))
        names.insert(entry.path().filename().string());
    return names;
}

using Arguments = std::vector<std::string>;

class PictureCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        if (!fs::is_regular_file(tarnhostPath(), ec)) GTEST_FAIL() << "tarnhost is not built: " << tarnhostPath();
        work_ = drive_.hostPath("work");
        fs::create_directories(work_);
    }
    static ToolOutcome tarnhost(const Arguments& arguments) {
        ToolRequest request;
        request.program = tarnhostPath();
        request.args = arguments;
        return runTool(request);
    }
    fs::path input(const std::string& bytes) {
        const fs::path file = drive_.hostPath("input.ans");
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    TempDrive drive_;
    fs::path work_;   // where the pictures go; nothing else is put there
};

TEST_F(PictureCommandTest, RenderDrawsTheScreenModelTheSameOnBothBuilds) {
    std::string bytes = "\x1b[2J\x1b[1;33;44mYellow on blue\x1b[0m\r\n\x16\x01\x4e" "AVATAR red\r\n\\1Fbackslash\r\n";
    for (int line = 1; line <= 30; ++line) bytes += "\x1b[" + std::to_string(30 + line % 8) + "mline " + std::to_string(line) + "\r\n";
    const fs::path file = input(bytes);
    for (const char* build : {"native", "image"}) {
        const std::string name = build;
        const ToolOutcome outcome =
            tarnhost({"render", "--show", "none", "--build", name, "--png", (work_ / (name + ".png")).string(),
                      "--png-session", (work_ / (name + "-session.png")).string(), file.string()});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    EXPECT_EQ(fileBytes(work_ / "native.png"), fileBytes(work_ / "image.png"));
    EXPECT_EQ(fileBytes(work_ / "native-session.png"), fileBytes(work_ / "image-session.png"));

    // The pictures are of the screen model's cells, as the session API reads them.
    const RunResult run = renderInProcess(bytes, Build::Native);
    ASSERT_TRUE(run.ok) << run.failure;
    // 33 new lines from the top row of 25: nine went over the top.
    ASSERT_EQ(run.scrolledOff.size(), 9u);
    EXPECT_EQ(fileBytes(work_ / "native.png"), ScreenPicture::draw(run.screenCells).png);
    EXPECT_EQ(fileBytes(work_ / "native-session.png"),
              ScreenPicture::draw(ScreenPicture::session(run.scrolledOff, run.screenCells)).png);
    const PngPixels screen = PngPixels::load(work_ / "native.png");
    const PngPixels session = PngPixels::load(work_ / "native-session.png");
    ASSERT_TRUE(screen.ok() && session.ok()) << screen.error << session.error;
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 400);
    EXPECT_EQ(session.width, 640);
    EXPECT_EQ(session.height, (25 + 9) * kCellHeight);
    // The session picture starts with the first lines sent: blue behind
    // "Yellow", red behind "AVATAR"; it ends with the final screen.
    EXPECT_EQ(session.at(kCellWidth + 1, 0), 0x0000AAu);
    EXPECT_EQ(session.at(kCellWidth + 1, kCellHeight), 0xAA0000u);
    const std::size_t screenBytes = screen.rgb.size();
    ASSERT_GE(session.rgb.size(), screenBytes);
    EXPECT_TRUE(std::equal(screen.rgb.begin(), screen.rgb.end(), session.rgb.end() - static_cast<std::ptrdiff_t>(screenBytes)));
}

TEST_F(PictureCommandTest, RunDrawsTheExampleCallersScreen) {
    const fs::path picture = work_ / "example.png";
    const ToolOutcome outcome = tarnhost({"run", "--show", "none", "--png", picture.string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const PngPixels pixels = PngPixels::load(picture);
    ASSERT_TRUE(pixels.ok()) << pixels.error;
    EXPECT_EQ(pixels.width, 640);
    EXPECT_EQ(pixels.height, 400);
    // Something was drawn: not every pixel is the blank screen's black.
    bool drawn = false;
    for (int y = 0; y < pixels.height && !drawn; ++y)
        for (int x = 0; x < pixels.width && !drawn; ++x) drawn = pixels.at(x, y) != 0;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(namesIn(work_), std::set<std::string>{"example.png"});
}

TEST_F(PictureCommandTest, ShowDrawsTheSamePicturesOnBothBuilds) {
    const fs::path bulletin = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "bbs" /
                              "TXT" / "BULLETIN.ANS";
    for (const char* build : {"native", "image"}) {
        const std::string name = build;
        const ToolOutcome outcome =
            tarnhost({"show", "--ansi", "--show", "none", "--build", name, "--png", (work_ / (name + ".png")).string(),
                      "--png-session", (work_ / (name + "-session.png")).string(), bulletin.string()});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    EXPECT_EQ(fileBytes(work_ / "native.png"), fileBytes(work_ / "image.png"));
    EXPECT_EQ(fileBytes(work_ / "native-session.png"), fileBytes(work_ / "image-session.png"));
    const PngPixels pixels = PngPixels::load(work_ / "image.png");
    ASSERT_TRUE(pixels.ok()) << pixels.error;
    EXPECT_EQ(pixels.width, 640);
    EXPECT_EQ(pixels.height, 400);
}

TEST_F(PictureCommandTest, AnExistingPictureIsReplacedWhole) {
    const fs::path picture = work_ / "old.png";
    std::ofstream(picture) << std::string(100000, 'x');
    const ToolOutcome outcome = tarnhost({"render", "--show", "none", "--png", picture.string(), input("hi").string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(PngPixels::load(picture).ok());
    EXPECT_EQ(namesIn(work_), std::set<std::string>{"old.png"});
}

// A place no picture can go, made in the test's work directory when it needs
// to be; the message names what is wrong with it.
struct BadPlace {
    const char* name;
    std::string (*make)(const fs::path& work);   // the --png argument
    const char* message;
};

const BadPlace kBadPlaces[] = {
    {"an empty name", [](const fs::path&) { return std::string(); }, "names no file"},
    {"a directory", [](const fs::path& work) { return work.string(); }, "a directory"},
    {"a name ending in a slash", [](const fs::path& work) { return (work / "new.png").string() + "/"; },
     "names a directory"},
    {"a missing directory", [](const fs::path& work) { return (work / "missing" / "out.png").string(); },
     "No such file or directory"},
    {"below a regular file",
     [](const fs::path& work) {
         std::ofstream(work / "plain") << "x";
         return (work / "plain" / "out.png").string();
     },
     "Not a directory"},
    {"a pipe",
     [](const fs::path& work) {
         ::mkfifo((work / "pipe.png").c_str(), 0600);
         return (work / "pipe.png").string();
     },
     "a FIFO, not a regular file"},
    {"a device", [](const fs::path&) { return std::string("/dev/null"); }, "a device, not a regular file"},
    {"a symbolic link",
     [](const fs::path& work) {
         std::ofstream(work / "target.png") << "x";
         fs::create_symlink(work / "target.png", work / "link.png");
         return (work / "link.png").string();
     },
     "symbolic link"},
    {"a read-only directory",
     [](const fs::path& work) {
         // Root writes in any directory whatever its mode; a read-only system
         // directory stands in for one then.
         if (::geteuid() == 0) return std::string("/sys/tarnhost-picture.png");
         fs::create_directory(work / "locked");
         fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return (work / "locked" / "out.png").string();
     },
     "cannot be written"},
};

TEST_F(PictureCommandTest, ABadPlaceFailsWithCodeTwoBeforeTheRunAndLeavesNothing) {
    // The node message of a tree that run works on in place: still there
    // afterwards, so the plug-in did not run.
    drive_.write("bbs/tarnhost.toml", "node = 1\n[environment]\nDOROZ = 'C:\\MSG'\n");
    drive_.write("bbs/MSG/node1.ra", "Hello\r\n");
    const fs::path file = input("hello");
    for (const BadPlace& place : kBadPlaces) {
        const std::string argument = place.make(work_);
        const std::set<std::string> before = namesIn(work_);
        const Arguments commands[] = {
            {"render", "--show", "none", "--png", argument, file.string()},
            {"render", "--show", "none", "--png-session", argument, file.string()},
            {"run", "--show", "none", "--keys", "\\r", "--bbs", drive_.hostPath("bbs").string(), "--png", argument},
            {"show", "--show", "none", "--keys", "\\r", "--png", argument, file.string()},
        };
        for (const Arguments& command : commands) {
            const ToolOutcome outcome = tarnhost(command);
            EXPECT_EQ(outcome.exitCode, kBadPicturePath) << place.name << ": " << command[0] << "\n" << outcome.err;
            EXPECT_NE(outcome.err.find(place.message), std::string::npos) << place.name << ": " << outcome.err;
            EXPECT_EQ(namesIn(work_), before) << place.name;
        }
        EXPECT_TRUE(drive_.exists("bbs/MSG/node1.ra")) << place.name;
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    std::error_code ec;
    fs::permissions(work_ / "locked", fs::perms::owner_all, ec);
}

// A picture never replaces what its command reads: a file it reads (as given,
// through a link or a hard link) or anything in the BBS tree it runs on, with
// or without --copy. Each is refused before the plug-in runs, with exit code 2,
// and the input keeps its bytes (the node message is not delivered).
TEST_F(PictureCommandTest, APictureNeverReplacesAnInput) {
    drive_.write("bbs/tarnhost.toml", "node = 1\n[environment]\nDOROZ = 'C:\\MSG'\n");
    drive_.write("bbs/MSG/node1.ra", "Hello\r\n");
    drive_.write("art/ART.ANS", "ansi art");
    drive_.write("art/ART.ASC", "plain art");
    drive_.write("lang/ENGLISH.TWL", "a language file");
    drive_.write("lang/ENGLISH.TLI", "its index");
    fs::copy_file(PluginPaths::product().image, drive_.hostPath("NODEMSG.EXE"));
    fs::create_hard_link(drive_.hostPath("bbs/MSG/node1.ra"), work_ / "message-link");
    fs::create_hard_link(drive_.hostPath("art/ART.ANS"), work_ / "art-link");
    fs::create_directory_symlink(drive_.hostPath("bbs"), work_ / "bbs-link");
    const std::string bbs = drive_.hostPath("bbs").string();
    const std::string art = drive_.hostPath("art/ART.ANS").string();
    const std::string image = drive_.hostPath("NODEMSG.EXE").string();
    const auto run = [&](Arguments more) {
        Arguments a{"run", "--show", "none", "--keys", "\\r", "--bbs", bbs};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const auto show = [&](Arguments more) {
        Arguments a{"show", "--show", "none", "--keys", "\\r", "--ansi", art};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const struct {
        const char* name;
        Arguments arguments;
        std::string input;     // the file that must keep its bytes (relative to the drive)
        const char* message;
    } cases[] = {
        {"the node message", run({"--png", bbs + "/MSG/node1.ra"}), "bbs/MSG/node1.ra", "lies inside"},
        {"the node message of a --copy run", run({"--copy", "--png-session", bbs + "/MSG/node1.ra"}),
         "bbs/MSG/node1.ra", "lies inside"},
        {"the settings file", run({"--png", bbs + "/tarnhost.toml"}), "bbs/tarnhost.toml", "lies inside"},
        {"a new file in the tree", run({"--png", bbs + "/MSG/screen.png"}), "bbs/MSG/node1.ra", "lies inside"},
        {"the node message through a linked tree", run({"--png", (work_ / "bbs-link" / "MSG" / "node1.ra").string()}),
         "bbs/MSG/node1.ra", "lies inside"},
        {"a hard link to the node message", run({"--png", (work_ / "message-link").string()}), "bbs/MSG/node1.ra",
         "is a hard link to a file of"},
        {"the image run", run({"--image", image, "--png", image}), "NODEMSG.EXE", "which this command reads"},
        {"render's file", {"render", "--show", "none", "--png", art, art}, "art/ART.ANS", "which this command reads"},
        {"a hard link to render's file",
         {"render", "--show", "none", "--png-session", (work_ / "art-link").string(), art}, "art/ART.ANS",
         "which this command reads"},
        {"show's file", show({"--png", art}), "art/ART.ANS", "which this command reads"},
        {"a sibling variant of show's file", show({"--png", drive_.hostPath("art/ART.ASC").string()}), "art/ART.ASC",
         "which this command reads"},
        {"show's language file",
         show({"--language", drive_.hostPath("lang/ENGLISH.TWL").string(), "--png",
               drive_.hostPath("lang/ENGLISH.TWL").string()}),
         "lang/ENGLISH.TWL", "which this command reads"},
        {"the index beside show's language file",
         show({"--language", drive_.hostPath("lang/ENGLISH.TWL").string(), "--png-session",
               drive_.hostPath("lang/ENGLISH.TLI").string()}),
         "lang/ENGLISH.TLI", "which this command reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = drive_.read(c.input);
        const ToolOutcome outcome = tarnhost(c.arguments);
        EXPECT_EQ(outcome.exitCode, kBadPicturePath) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(drive_.read(c.input), before);
        EXPECT_EQ(drive_.read("bbs/MSG/node1.ra"), "Hello\r\n");
        EXPECT_FALSE(drive_.exists("bbs/MSG/screen.png"));
    }
}

TEST_F(PictureCommandTest, ConflictingPictureOptionsFailWithCodeTwo) {
    const fs::path file = input("hello");
    const fs::path picture = work_ / "one.png";
    const struct {
        Arguments arguments;
        const char* message;
    } cases[] = {
        {{"render", "--png", picture.string(), "--png-session", (work_ / "." / "one.png").string(), file.string()},
         "the same file"},
        {{"render", "--ops", "--png", picture.string(), file.string()}, "--ops"},
    };
    for (const auto& c : cases) {
        const ToolOutcome outcome = tarnhost(c.arguments);
        EXPECT_EQ(outcome.exitCode, kBadPicturePath) << c.message << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_TRUE(namesIn(work_).empty()) << c.message;
    }
}

// The corpus's ANSI files against Debian's ansilove tool, which draws a file
// from its own reading of the codes onto a canvas as tall as the art. Files that
// fit one screen are compared with --png, the taller art with --png-session
// (every line that scrolled off, then the final screen).
enum class Compared { Screen, Session, Not };

struct CorpusFile {
    const char* name;
    Compared compared;
    const char* why;
};

const CorpusFile kCorpusFiles[] = {
    {"x-news_bug.ans", Compared::Screen, "fits one screen: colours, cursor moves and clearing"},
    {"anst-rorschach.ans", Compared::Session, "plain ANSI art (colours and cursor-forward), 43 rows"},
    {"APAM-EXOTICAADD.ANS", Compared::Session, "plain ANSI art (colours and cursor-forward), 72 rows"},
    {"fuel25-mem.ans", Compared::Session, "plain ANSI art (colours and cursor-forward), 141 rows"},
    {"bug1.ans", Compared::Not, "scroll region and line insertion (r, L), which the engine consumes without effect"},
    {"cpbug2.ans", Compared::Not, "scroll region and line insertion (r, L), which the engine consumes without effect"},
    {"blademaster_issue136.ans", Compared::Not,
     "a door's screens captured with their NULs, drawn twice over ESC[2J, which ansilove does not erase"},
};

// Where our picture and ansilove's differ because the two read a code each by
// its own rules; cells from 1, the rectangle inclusive.
struct ExpectedDifference {
    const char* file;
    const char* code;
    int firstRow, lastRow, firstColumn, lastColumn;
};

constexpr const char* kSauce =
    "SUB (^Z) and the SAUCE record after it: ansilove ends the art at SUB and reads the record as its metadata; "
    "the output chain has no end-of-file code, so the caller is sent the record as text";
constexpr const char* kBackgroundErase =
    "a glyph in column 80 of the bottom row while a background colour is set: the caller's terminal moves to the "
    "next line at once, scrolling, and fills the new line with that colour (cells that ESC[C then skips keep it); "
    "ansilove's canvas does not scroll and leaves them black";

const ExpectedDifference kExpectedDifferences[] = {
    {"anst-rorschach.ans", kSauce, 44, 45, 1, 80},
    {"APAM-EXOTICAADD.ANS", kSauce, 73, 75, 1, 80},
    {"fuel25-mem.ans", kBackgroundErase, 32, 32, 17, 22},
    {"fuel25-mem.ans", kBackgroundErase, 32, 32, 60, 65},
    {"fuel25-mem.ans", kSauce, 142, 143, 1, 80},
};

struct Cell {
    int column, row;   // from 1
};

// The cells whose pixels differ; a row only one picture has is compared with black.
std::vector<Cell> differingCells(const PngPixels& ours, const PngPixels& theirs) {
    const auto pixel = [](const PngPixels& picture, int x, int y) { return y < picture.height ? picture.at(x, y) : 0u; };
    std::vector<Cell> cells;
    const int rows = std::max(ours.height, theirs.height) / kCellHeight;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            bool differs = false;
            for (int y = row * kCellHeight; y < (row + 1) * kCellHeight && !differs; ++y)
                for (int x = column * kCellWidth; x < (column + 1) * kCellWidth && !differs; ++x)
                    differs = pixel(ours, x, y) != pixel(theirs, x, y);
            if (differs) cells.push_back({column + 1, row + 1});
        }
    }
    return cells;
}

bool covers(const ExpectedDifference& d, const Cell& c) {
    return c.row >= d.firstRow && c.row <= d.lastRow && c.column >= d.firstColumn && c.column <= d.lastColumn;
}

fs::path ansiloveTool() { return "/usr/bin/ansilove"; }

TEST_F(PictureCommandTest, CorpusArtLooksAsAnsiloveDrawsItButForTheNamedCodes) {
    std::error_code ec;
    if (!fs::is_directory(corpusDirectory(), ec)) GTEST_SKIP() << "no display file corpus at " << corpusDirectory();
    ASSERT_TRUE(fs::is_regular_file(ansiloveTool(), ec)) << "ansilove is not installed (scripts/setup.sh installs it)";
    int compared = 0;
    for (const CorpusFile& file : kCorpusFiles) {
        const fs::path art = corpusDirectory() / file.name;
        ASSERT_TRUE(fs::is_regular_file(art, ec)) << art;
        if (file.compared == Compared::Not) continue;
        const char* option = file.compared == Compared::Screen ? "--png" : "--png-session";
        for (const char* build : {"native", "image"}) {
            const ToolOutcome ours = tarnhost({"render", "--show", "none", "--build", build, option,
                                               (work_ / (std::string(build) + ".png")).string(), art.string()});
            ASSERT_EQ(ours.exitCode, 0) << file.name << " " << build << ": " << ours.err;
        }
        EXPECT_EQ(fileBytes(work_ / "native.png"), fileBytes(work_ / "image.png")) << file.name;

        ToolRequest request;
        request.program = ansiloveTool();
        request.args = {"-q", "-o", (work_ / "ansilove.png").string(), art.string()};
        const ToolOutcome theirs = runTool(request);
        ASSERT_EQ(theirs.exitCode, 0) << file.name << ": " << theirs.err;

        const PngPixels ourPicture = PngPixels::load(work_ / "native.png");
        const PngPixels theirPicture = PngPixels::load(work_ / "ansilove.png");
        ASSERT_TRUE(ourPicture.ok() && theirPicture.ok()) << ourPicture.error << theirPicture.error;
        ASSERT_EQ(ourPicture.width, theirPicture.width) << file.name;
        const std::vector<Cell> cells = differingCells(ourPicture, theirPicture);

        std::string unexpected;
        for (const Cell& cell : cells) {
            const bool named = std::any_of(std::begin(kExpectedDifferences), std::end(kExpectedDifferences),
                                           [&](const ExpectedDifference& d) {
                                               return file.name == std::string(d.file) && covers(d, cell);
                                           });
            if (!named) unexpected += " (" + std::to_string(cell.column) + "," + std::to_string(cell.row) + ")";
        }
        EXPECT_EQ(unexpected, "") << file.name << ": cells (column,row) that differ from ansilove's picture";
        for (const ExpectedDifference& d : kExpectedDifferences) {
            if (file.name != std::string(d.file)) continue;
            const bool seen = std::any_of(cells.begin(), cells.end(), [&](const Cell& c) { return covers(d, c); });
            EXPECT_TRUE(seen) << file.name << ": no longer differs at rows " << d.firstRow << "-" << d.lastRow
                              << ", columns " << d.firstColumn << "-" << d.lastColumn << ": " << d.code;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 4);
}

// ../shared/corpus/reference holds the pictures that icy_engine (another
// project's renderer, at the commit the corpus README names) draws of five
// corpus files: 80 x 25 cells of 8 x 16 pixels, as --png draws them. Each is
// compared with --png of its file cell by cell, on both builds.
struct ReferencePicture {
    const char* file;
    bool avatar;   // AVATAR pictures must agree on every cell
};

const ReferencePicture kReferencePictures[] = {
    {"parrot2.avt", true}, {"wild1.avt", true}, {"x-news_bug.ans", false}, {"20fobmain.ans", false}, {"capture2.ans", false},
};

// The ANSI cells that differ from the reference, with the reason. None does
// now: the codes outside the caller's table that these files hold (20fobmain's
// modes ?1000h ?25h ?33h ?35h, ESC[6n, ESC[s and ESC[u with a private marker)
// are consumed by the plug-in's ANSI handler and never reach the caller.
const std::vector<ExpectedDifference> kReferenceDifferences = {};

TEST_F(PictureCommandTest, TheCorpusReferencePicturesAgreeCellByCell) {
    std::error_code ec;
    if (!fs::is_directory(corpusDirectory() / "reference", ec)) GTEST_SKIP() << "no reference pictures in " << corpusDirectory();
    int cellsCompared = 0;
    for (const ReferencePicture& reference : kReferencePictures) {
        SCOPED_TRACE(reference.file);
        const fs::path art = corpusDirectory() / reference.file;
        for (const char* build : {"native", "image"}) {
            const ToolOutcome ours = tarnhost({"render", "--show", "none", "--build", build, "--png",
                                               (work_ / (std::string(build) + ".png")).string(), art.string()});
            ASSERT_EQ(ours.exitCode, 0) << build << ": " << ours.err;
        }
        EXPECT_EQ(fileBytes(work_ / "native.png"), fileBytes(work_ / "image.png"));
        const PngPixels ourPicture = PngPixels::load(work_ / "native.png");
        const PngPixels theirPicture =
            PngPixels::load(corpusDirectory() / "reference" / art.filename().replace_extension(".png"));
        ASSERT_TRUE(ourPicture.ok() && theirPicture.ok()) << ourPicture.error << theirPicture.error;
        ASSERT_EQ(ourPicture.width, theirPicture.width);
        ASSERT_EQ(ourPicture.height, theirPicture.height);
        const std::vector<Cell> cells = differingCells(ourPicture, theirPicture);
        cellsCompared += ourPicture.width / kCellWidth * (ourPicture.height / kCellHeight);

        std::string unexplained;
        for (const Cell& cell : cells) {
            const bool named =
                !reference.avatar && std::any_of(kReferenceDifferences.begin(), kReferenceDifferences.end(),
                                                  [&](const ExpectedDifference& d) {
                                                      return reference.file == std::string(d.file) && covers(d, cell);
                                                  });
            if (!named) unexplained += " (" + std::to_string(cell.column) + "," + std::to_string(cell.row) + ")";
        }
        EXPECT_EQ(unexplained, "") << "cells (column,row) that differ from the reference picture";
        for (const ExpectedDifference& d : kReferenceDifferences) {
            if (reference.file != std::string(d.file)) continue;
            const bool seen = std::any_of(cells.begin(), cells.end(), [&](const Cell& c) { return covers(d, c); });
            EXPECT_TRUE(seen) << "no longer differs at rows " << d.firstRow << "-" << d.lastRow << ", columns "
                              << d.firstColumn << "-" << d.lastColumn << ": " << d.code;
        }
    }
    EXPECT_EQ(cellsCompared, 5 * 80 * 25);
}

}  // namespace
}  // namespace tarn::test
