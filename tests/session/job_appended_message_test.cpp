// Another node writes the node message file while the job shows it: it
// appends, rewrites it in place, or puts a new message in the file's place
// (renames the old one away and writes anew, as some hosts do). Nothing is
// lost and nothing is shown twice. The job keeps a file which reads otherwise
// when read again before the deletion; the stand-in host ends its reads at the size
// the file had when first opened and, when the job deletes the file or keeps
// one it read to its end, takes away exactly the bytes shown if they are
// still the file's first bytes, so that what was appended is the next
// message. A stand-in host that writes when the caller's line shows a given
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

// Writes text over the file's own bytes (the same inode) and gives it back its
// time.
void rewrite(const fs::path& file, const std::string& text) {
    const auto time = fs::last_write_time(file);
    std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << text;
    fs::last_write_time(file, time);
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

const std::string kSameLengthOtherText = std::string(kMessage.size() - 2, 'R') + "\r\n";

void expectFates(const std::vector<WriteCase>& cases, bool guarded) {
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BothRuns runs = runOnBothBuilds([&c, guarded](const TempDrive& drive, BbsSetup& setup) {
            writingBbs(drive, setup, c.changeAfter, c.change);
            setup.host.guardNodeMessages = guarded;
        });
        EXPECT_TRUE(runsAgree(runs));
        for (const BuildRun* run : {&runs.native, &runs.image}) {
            EXPECT_TRUE(run->result.ok) << run->result.failure;
            // The message shown is the one there at the start, to its end, and
            // nothing written after the job first opened it.
            EXPECT_NE(run->result.transcript.find("second line"), std::string::npos);
            // With the host's help nothing written after the first open is
            // shown; without it, what is shown is what goes.
            if (guarded) EXPECT_EQ(run->result.transcript.find("appended"), std::string::npos);
            if (!guarded && !c.kept) {
                const bool appendedCase = std::string(c.name).find("appended") != std::string::npos;
                EXPECT_EQ(run->result.transcript.find("appended") != std::string::npos, appendedCase);
            }
            ASSERT_EQ(run->drive->exists(kDorozFile), c.kept);
            if (c.kept) EXPECT_EQ(run->drive->read(kDorozFile), c.left);
        }
    }
}

TEST(JobChangedMessage, WhatWasWrittenWhileShownStaysForTheNextRunAndWhatWasShownGoes) {
    const std::vector<WriteCase> cases = {
        {"appended while the first line is shown", "first line", [](const fs::path& f) { append(f, kAppended); },
         true, kAppended},
        {"appended once the last line is out", "second line", [](const fs::path& f) { append(f, kAppended); }, true,
         kAppended},
        {"grown by one byte", "first line", [](const fs::path& f) { append(f, "!"); }, true, "!"},
        {"replaced by a message of the same length, written later", "first line",
         [](const fs::path& f) { replace(f, kReplacement, 2); }, true, kReplacement},
        {"replaced by a shorter one at the same time", "first line",
         [](const fs::path& f) { replace(f, kReplacement.substr(1), 0); }, true, kReplacement.substr(1)},
        {"replaced by a message of the same length at the same time", "first line",
         [](const fs::path& f) { replace(f, kSameLengthOtherText, 0); }, true, kSameLengthOtherText},
        {"rewritten in place with other text of the same length and time", "first line",
         [](const fs::path& f) { rewrite(f, kSameLengthOtherText); }, true, kSameLengthOtherText},
        {"the same bytes stamped later", "first line", [](const fs::path& f) { replace(f, kMessage, 60 * 60); },
         true, kMessage},
        // The same bytes in another file: not the file shown, so it stays whole.
        {"rewritten alike into another file", "first line", [](const fs::path& f) { replace(f, kMessage, 0); }, true,
         kMessage},
        {"left alone", "", nullptr, false, ""},
    };
    expectFates(cases, true);
}

// Without the host's help (as under a real DOS) the job alone still never
// deletes a message it did not show: one of the same size, date and time is
// told apart by reading it again.
TEST(JobChangedMessage, TheJobAloneKeepsAMessageOfTheSameSizeAndTimeThatItDidNotShow) {
    const std::vector<WriteCase> cases = {
        {"replaced by a message of the same length at the same time", "first line",
         [](const fs::path& f) { replace(f, kSameLengthOtherText, 0); }, true, kSameLengthOtherText},
        {"rewritten in place with other text of the same length and time", "first line",
         [](const fs::path& f) { rewrite(f, kSameLengthOtherText); }, true, kSameLengthOtherText},
        {"the same bytes in the same order differ nowhere", "first line",
         [](const fs::path& f) { replace(f, kMessage, 0); }, false, ""},
        {"its two lines swapped", "first line",
         [](const fs::path& f) { rewrite(f, std::string(kSecond) + kFirst); }, true, std::string(kSecond) + kFirst},
        // DOS reads on to the file's new end: the appended text is shown with
        // the message, read again alike, and goes with it, shown once.
        {"appended while the first line is shown, and so shown with it", "first line",
         [](const fs::path& f) { append(f, kAppended); }, false, ""},
        {"left alone", "", nullptr, false, ""},
    };
    expectFates(cases, false);
}

// The message appended while a caller reads another is shown once, to the
// next caller, and the one read is not shown again.
TEST(JobChangedMessage, AMessageSentWhileAnotherIsReadIsShownOnceToTheNextCaller) {
    for (const Build build : {Build::Native, Build::Image}) {
        SCOPED_TRACE(build == Build::Native ? "native" : "image");
        BuildRun first = runOnBuild(build, [](const TempDrive& drive, BbsSetup& setup) {
            writingBbs(drive, setup, "first line", [](const fs::path& f) { append(f, kAppended); });
        });
        ASSERT_TRUE(first.result.ok) << first.result.failure;
        EXPECT_NE(first.result.transcript.find("second line"), std::string::npos);
        EXPECT_EQ(first.result.transcript.find("appended by node 3"), std::string::npos);
        BbsSetup next;
        next.host.driveC = first.drive->root();
        standardBbs(*first.drive, next);
        const RunResult second = Session::runOnce(next, build);
        ASSERT_TRUE(second.ok) << second.failure;
        EXPECT_NE(second.transcript.find("appended by node 3"), std::string::npos);
        EXPECT_EQ(second.transcript.find("first line"), std::string::npos);
        EXPECT_FALSE(first.drive->exists(kDorozFile));
    }
}

}  // namespace
}  // namespace tarn::test
