// twlc never destroys what it is given: an output that would replace an input,
// a special file or a link is refused with nothing changed, special inputs are
// refused without waiting on them, and a write that fails part-way leaves the
// old language file and index as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using tarn::test::TempDrive;
using tarn::test::ToolOutcome;
using tarn::test::ToolRequest;

constexpr int kFailed = 1;
constexpr const char* kSource = "[[prompt]]\nnumber = 1\ntext = \"Hello\"\n[[prompt]]\nnumber = 2\ntext = \"Bye\"\n";
constexpr const char* kOtherSource = "[[prompt]]\nnumber = 1\ntext = \"Something else entirely\"\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry of a directory: its kind and, for a regular file, its size and a
// hash of its bytes; for a link, where it points.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(directory)) {
        const fs::file_status s = fs::symlink_status(e.path());
        std::string what = std::to_string(static_cast<int>(s.type()));
        if (s.type() == fs::file_type::regular) {
            const std::string bytes = readFile(e.path());
            what += ":" + std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
        }
        if (s.type() == fs::file_type::symlink) what += ":" + fs::read_symlink(e.path()).string();
        entries[e.path().filename().string()] = what;
    }
    return entries;
}

class TwlcOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(tarn::test::twlcPath())) GTEST_FAIL() << "twlc is not built";
        drive.write("X.toml", kSource);
        ASSERT_EQ(twlc({"build", "X.toml", "-o", "X.TWL"}).exitCode, 0);
    }
    ToolOutcome twlc(std::vector<std::string> args, std::map<std::string, std::string> environment = {}) {
        ToolRequest request;
        request.program = tarn::test::twlcPath();
        request.args = std::move(args);
        request.workingDirectory = drive.root();
        request.environment = std::move(environment);
        request.watchdogSeconds = 30;
        return tarn::test::runTool(request);
    }
    TempDrive drive;
};

struct Refusal {
    const char* name;
    std::function<void(const TempDrive&)> prepare;
    std::vector<std::string> args;
    const char* message;
};

const Refusal kRefusals[] = {
    {"build over its own source", nullptr, {"build", "X.toml", "-o", "X.toml"}, "X.toml is the input X.toml"},
    {"a language file named like its index", nullptr, {"build", "X.toml", "-o", "OUT.TLI"}, "would be written twice"},
    {"build into a FIFO", [](const TempDrive& d) { ::mkfifo(d.hostPath("F.TWL").c_str(), 0644); },
     {"build", "X.toml", "-o", "F.TWL"}, "F.TWL: a FIFO, not a regular file"},
    {"an index that is a FIFO", [](const TempDrive& d) { ::mkfifo(d.hostPath("F.TLI").c_str(), 0644); },
     {"build", "X.toml", "-o", "F.TWL"}, "F.TLI: a FIFO, not a regular file"},
    {"an old index of another case that is a directory", [](const TempDrive& d) { d.makeDirectory("d.tli"); },
     {"build", "X.toml", "-o", "D.TWL"}, "d.tli: a directory, not a regular file"},
    {"build through a link", [](const TempDrive& d) { fs::create_symlink("X.TWL", d.hostPath("L.TWL")); },
     {"build", "X.toml", "-o", "L.TWL"}, "L.TWL: a symbolic link"},
    {"a source whose name the old index has",
     [](const TempDrive& d) { d.write("y.tli", kSource); },
     {"build", "y.tli", "-o", "Y.TWL"}, "y.tli is the input y.tli"},
    {"dump over the language file", nullptr, {"dump", "X.TWL", "-o", "X.TWL"}, "X.TWL is the input X.TWL"},
    // The source is newer than the language file, so the plug-in would trust
    // it as the index and find no prompt.
    {"dump over the language file's index", nullptr, {"dump", "X.TWL", "-o", "X.TLI"},
     "X.TLI is the index of X.TWL"},
    {"dump over its index in another case", nullptr, {"dump", "X.TWL", "-o", "x.tli"}, "x.tli is the index beside X.TWL"},
    {"dump over the index of another language file",
     [](const TempDrive& d) {
         d.write("Y.toml", kOtherSource);
         fs::copy_file(d.hostPath("X.TWL"), d.hostPath("y.twl"));
     },
     {"dump", "X.TWL", "-o", "Y.TLI"}, "Y.TLI is the index beside"},
    {"dump into a FIFO", [](const TempDrive& d) { ::mkfifo(d.hostPath("F.toml").c_str(), 0644); },
     {"dump", "X.TWL", "-o", "F.toml"}, "F.toml: a FIFO"},
    {"a FIFO as the source", [](const TempDrive& d) { ::mkfifo(d.hostPath("S.toml").c_str(), 0644); },
     {"build", "S.toml"}, "S.toml: a FIFO, not a regular file"},
    {"a FIFO to dump", [](const TempDrive& d) { ::mkfifo(d.hostPath("P.TWL").c_str(), 0644); },
     {"dump", "P.TWL"}, "P.TWL: a FIFO, not a regular file"},
    {"a FIFO to check", [](const TempDrive& d) { ::mkfifo(d.hostPath("P.TWL").c_str(), 0644); },
     {"check", "P.TWL"}, "P.TWL: a FIFO, not a regular file"},
    {"an endless device to dump", nullptr, {"dump", "/dev/zero"}, "/dev/zero: a device, not a regular file"},
    {"a directory as the source", [](const TempDrive& d) { d.makeDirectory("DIR.toml"); },
     {"build", "DIR.toml"}, "DIR.toml: a directory"},
};

TEST_F(TwlcOutputs, RefusesWhatWouldDestroyAFileOrNeverEndAndChangesNothing) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        if (r.prepare) r.prepare(drive);
        const auto before = snapshot(drive.root());
        const ToolOutcome o = twlc(r.args);
        EXPECT_FALSE(o.killedByWatchdog);
        EXPECT_EQ(o.exitCode, kFailed) << o.err;
        EXPECT_TRUE(contains(o.err, r.message)) << o.err;
        EXPECT_EQ(snapshot(drive.root()), before);
        // The next case starts from the built pair alone.
        for (const auto& [name, kind] : before)
            if (name != "X.toml" && name != "X.TWL" && name != "X.TLI") fs::remove_all(drive.hostPath(name));
    }
}

TEST_F(TwlcOutputs, AnIndexWriteThatFailsLeavesTheOldPairAsItWas) {
    const auto before = snapshot(drive.root());
    drive.write("X.toml", kOtherSource);
    // A sanitized twlc wants its runtime first; the preloaded write comes before it here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string("verify_asan_link_order=0:") + (asan ? asan : "");
    const ToolOutcome o = twlc({"build", "X.toml", "-o", "X.TWL"}, {{"LD_PRELOAD", TARN_FAIL_WRITE_PRELOAD},
                                                                   {"TARN_FAIL_WRITE_TO", ".TLI.twlc-"},
                                                                   {"ASAN_OPTIONS", asanOptions}});
    EXPECT_EQ(o.exitCode, kFailed);
    EXPECT_TRUE(contains(o.err, "X.TLI: cannot be written (No space left on device)")) << o.err;
    auto after = snapshot(drive.root());
    after["X.toml"] = before.at("X.toml");
    // The old language file and index, and no temporary file left beside them.
    EXPECT_EQ(after, before);
    // Without the failure the same build goes through.
    const ToolOutcome again = twlc({"build", "X.toml", "-o", "X.TWL"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(snapshot(drive.root()).at("X.TWL"), before.at("X.TWL"));
}

}  // namespace
