// Another node writes the node message file while the job shows it: it
// appends, or puts a new message in the file's place (renames the old one
// away and writes anew, as some hosts do). The job must not delete text nobody
// saw: it keeps the file when its size, date or time at the end differ from
// the start. A stand-in host that writes when the caller's line shows a given
// text plays the other node.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tests/session/job_fixture.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using jobtest::kDorozFile;
using jobtest::standardBbs;

constexpr char kFirst[] = "first line of the message\r\n";
constexpr char kSecond[] = "second line\r\n";
constexpr char kAppended[] = "appended by node 3 while the first was shown\r\n";
const std::string kMessage = std::string(kFirst) + kSecond;
// A new message of the very length of the one shown.
const std::string kReplacement = std::string(kMessage.size() - 2, 'N') + "\r\n";

// The message file's time (an even second: DOS keeps times in 2-second units).
long long messageTime() { return localTime(2026, 12, 24, 10, 0, 0); }

// What the other node does to the file at its host path.
using Change = std::function<void(const fs::path&)>;

void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::app) << text; }

// Renames the file away and writes text in its place, stamped seconds after
// the original.
void replace(const fs::path& file, const std::string& text, long long seconds) {
    fs::rename(file, fs::path(file).replace_extension(".OLD"));
    std::ofstream(file, std::ios::binary) << text;
    fs::last_write_time(file, fs::last_write_time(fs::path(file).replace_extension(".OLD")) + std::chrono::seconds(seconds));
}

// The other node makes its change when the caller's line first shows
// changeAfter; no change: nobody writes.
void writingBbs(const TempDrive& drive, BbsSetup& setup, const std::string& changeAfter, const Change& change) {
    standardBbs(drive, setup);
    drive.write(kDorozFile, kMessage);
    drive.setModified(kDorozFile, messageTime());
    if (!change) return;
    const fs::path file = drive.hostPath(kDorozFile);
    auto seen = std::make_shared<std::string>();
    setup.host.onOutput = [file, changeAfter, change, seen](std::string_view sent) {
        const bool before = seen->find(changeAfter) != std::string::npos;
        seen->append(sent);
        if (before || seen->find(changeAfter) == std::string::npos) return;
        change(file);
    };
}

struct WriteCase {
    const char* name;
    const char* changeAfter;
    Change change;
    bool kept;
    std::string left;   // the file's bytes when kept
};

TEST(JobChangedMessage, AFileChangedWhileShownStaysForTheNextRun) {
    const WriteCase cases[] = {
        {"appended while the first line is shown", "first line", [](const fs::path& f) { append(f, kAppended); },
         true, kMessage + kAppended},
        {"appended once the last line is out", "second line", [](const fs::path& f) { append(f, kAppended); }, true,
         kMessage + kAppended},
        {"grown by one byte", "first line", [](const fs::path& f) { append(f, "!"); }, true, kMessage + "!"},
        {"replaced by a message of the same length, written later", "first line",
         [](const fs::path& f) { replace(f, kReplacement, 2); }, true, kReplacement},
        {"replaced by a shorter one at the same time", "first line",
         [](const fs::path& f) { replace(f, kReplacement.substr(1), 0); }, true, kReplacement.substr(1)},
        {"the same bytes stamped later", "first line", [](const fs::path& f) { replace(f, kMessage, 60 * 60); },
         true, kMessage},
        // Nothing tells these from the file shown: the same size, date and time.
        {"rewritten alike", "first line", [](const fs::path& f) { replace(f, kMessage, 0); }, false, ""},
        {"left alone", "", nullptr, false, ""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BothRuns runs = runOnBothBuilds(
            [&c](const TempDrive& drive, BbsSetup& setup) { writingBbs(drive, setup, c.changeAfter, c.change); });
        EXPECT_TRUE(runsAgree(runs));
        for (const BuildRun* run : {&runs.native, &runs.image}) {
            EXPECT_TRUE(run->result.ok) << run->result.failure;
            // The message shown is the one there at the start, to its end.
            EXPECT_NE(run->result.transcript.find("second line"), std::string::npos);
            ASSERT_EQ(run->drive->exists(kDorozFile), c.kept);
            if (c.kept) EXPECT_EQ(run->drive->read(kDorozFile), c.left);
        }
    }
}

}  // namespace
}  // namespace tarn::test
