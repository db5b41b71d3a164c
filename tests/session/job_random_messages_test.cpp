// Node messages of seeded random bytes, dense in control codes, on both builds
// through the probe's watched delivery, against a model of the job written
// here from the rules: how the host's text-mode fgets cuts the file into
// pieces, and how each piece is shown.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "tests/session/job_fixture.h"
#include "tests/support/BuildComparison.h"

namespace jobtest {
namespace {

using tarn::PluginPaths;
using tarn::test::BothRuns;
using tarn::test::runOnBothBuilds;
using tarn::test::runsAgree;

constexpr std::size_t kPieceLength = 254;   // fgets(buffer, 255, file)
constexpr std::size_t kPromptCodeLength = 5;

// What the job should do with one file.
struct Expected {
    std::string transcript;
    std::vector<std::string> menuCalls;
};

class JobModel {
public:
    Expected deliver(const std::string& file) {
        std::string text;
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;   // text mode
            text += file[i];
        }
        Expected e;
        e.transcript = std::string("<set up>") + kClearScreen;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t n = 0;
            while (n < kPieceLength && at + n < text.size() && (n == 0 || text[at + n - 1] != '\n')) ++n;
            render(text.substr(at, n), e);
            at += n;
        }
        if (closingOwed_) e.transcript += "<prompt 70 wait 1><press enter>";
        e.transcript += "<torn down>";
        return e;
    }

private:
    static std::string prompt(int n) { return "<prompt " + std::to_string(n) + " wait 1>"; }

    void render(const std::string& piece, Expected& e) {
        std::size_t i = 0;
        while (i < piece.size()) {
            const char c = piece[i];
            if (c == '\x0b') {
                if (i + 1 >= piece.size() || piece[i + 1] != ']') {
                    ++i;
                } else if (i + kPromptCodeLength - 1 >= piece.size()) {
                    return;   // cut short: the rest of the piece goes with it
                } else {
                    const char selector = piece[i + 4];
                    if (selector == '6' || selector == '7') {
                        e.transcript += prompt(selector == '6' ? 69 : 68);
                        if (state_ == 0) state_ = 1;
                    }
                    i += kPromptCodeLength;
                }
            } else if (c == '\x01') {
                ++i;
            } else if (c == '\n') {
                if (state_ == 1) {
                    state_ = 2;
                    e.transcript += prompt(234);
                }
                e.transcript += '\n';
                ++i;
            } else if (c == '\x18') {
                const std::size_t bar = piece.find('|', i);
                if (bar == std::string::npos) {
                    e.transcript += c;
                    ++i;
                } else {
                    e.menuCalls.push_back(translate(piece.substr(i + 1, bar - i - 1)));
                    closingOwed_ = false;
                    i = bar + 1;
                }
            } else {
                e.transcript += c;
                ++i;
            }
        }
    }

    static std::string translate(const std::string& command) {
        std::string out;
        for (std::size_t i = 0; i < command.size(); ++i) {
            const char next = i + 1 < command.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(command[i + 1]))) : '\0';
            if (command[i] == '*' && (next == 'M' || next == 'N')) {
                out += next == 'M' ? "*X" : "*#";
                ++i;
            } else {
                out += command[i];
            }
        }
        return out;
    }

    int state_ = 0;
    bool closingOwed_ = true;
};

// Bytes a node message is made of here: the codes, what follows them, and
// some plain text. No NUL (the line buffer would end there) and no ^Z.
const std::string kAlphabet = "\x0b\x0b]]067\x18|**mMnN\r\n\n\x01\x1b[ab \xb0";

// A file of random pieces: single bytes, prompt codes with random characters
// after the "]", command lines with and without their "|", macros, line ends,
// and now and then a long run without a line end (for pieces of 254).
std::string randomFile(std::mt19937& random) {
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto any = [&] { return kAlphabet[below(kAlphabet.size())]; };
    const std::string selectors = "05671\n";
    const std::string afterAsterisk = "mMnN*x";
    std::string file;
    const std::size_t n = below(700);
    while (file.size() < n) {
        switch (below(12)) {
            case 0: case 1:
                file += "\x0b]";
                for (int k = 0; k < 2 && below(8) != 0; ++k) file += any();
                file += selectors[below(selectors.size())];
                break;
            case 2: {
                file += '\x18';
                for (std::size_t k = below(9); k > 0; --k) file += below(3) == 0 ? '*' : any();
                if (below(4) != 0) file += '|';
                break;
            }
            case 3: file += '*'; file += afterAsterisk[below(afterAsterisk.size())]; break;
            case 4: case 5: file += "\r\n"; break;
            case 6: if (below(4) == 0) file += std::string(below(300), 'x'); break;
            default: file += any(); break;
        }
    }
    return file;
}

TEST(JobRandomMessages, BothBuildsDoWhatTheRulesSay) {
    std::mt19937 random(20261222);
    std::size_t menuLines = 0, prompts = 0, followUps = 0, closings = 0;
    for (int round = 0; round < 60; ++round) {
        const std::string file = randomFile(random);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + tarn::CallLog::quote(file));
        const BothRuns runs = runOnBothBuilds(
            [&](const TempDrive& d, BbsSetup& s) {
                standardBbs(d, s);
                d.write(kDorozFile, file);
            },
            PluginPaths::probe(), kProbeHostio, kProbeWatchedDelivery);
        ASSERT_TRUE(runsAgree(runs));
        ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
        const Expected expected = JobModel().deliver(file);
        ASSERT_EQ(runs.image.result.transcript, expected.transcript);
        std::vector<std::string> menuCalls;
        for (const std::string& command : expected.menuCalls)
            menuCalls.push_back("menu_function(7, " + tarn::CallLog::quote(command) + ") = 0");
        ASSERT_EQ(callsTo(runs.image.result.callLog, "menu_function"), menuCalls);
        ASSERT_FALSE(runs.image.drive->exists(kDorozFile));
        menuLines += menuCalls.size();
        prompts += expected.transcript.find("<prompt 6") != std::string::npos;
        followUps += expected.transcript.find("<prompt 234") != std::string::npos;
        closings += expected.transcript.find("<prompt 70") != std::string::npos;
    }
    // The seed gives every kind of code a chance to show.
    EXPECT_GT(menuLines, 20u);
    EXPECT_GT(prompts, 20u);
    EXPECT_GT(followUps, 20u);
    EXPECT_GT(closings, 3u);
}

}  // namespace
}  // namespace jobtest
