// Shared pieces of the terminal engine's unit tests: a driver that records every
// operation the stream and the handlers make on it (in tarnhost render --ops form),
// and the job's handler chain on a stream that writes into it.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/terminal_code_cases.h"
#include "terminal/StandardHandlers.h"
#include "terminal/OutputStream.h"
#include "terminal/ScreenState.h"
#include "terminal/SequenceBuffer.h"
#include "terminal/TerminalDriver.h"
#include "tests/support/NativeHostFixture.h"
#include "host/session/OperationRecorder.h"

namespace terminal_test {

// The recorder of tarnhost render --ops, with its operations in short for the
// tests' expectations.
class RecordingDriver : public tarn::OperationRecorder {
public:
    // The operations in short: runs of printable putChars as 'text', empty
    // writeChars (of the empty buffer at every claim) left out unless asked for.
    std::string summary(bool withEmptyWrites = false) const {
        std::string out;
        std::string run;
        auto add = [&out](const std::string& item) { out += (out.empty() ? "" : ", ") + item; };
        auto endRun = [&]() {
            if (!run.empty()) add("'" + run + "'");
            run.clear();
        };
        for (const std::string& op : ops) {
            if (op.rfind("putChar ", 0) == 0) {
                const int c = std::stoi(op.substr(8));
                if (c >= 0x20 && c < 0x7F && c != '\'') {
                    run += static_cast<char>(c);
                    continue;
                }
            }
            endRun();
            if (op == "writeChars 0" && !withEmptyWrites) continue;
            add(op);
        }
        endRun();
        return out;
    }
};

using tarn::hexOf;
using tarn::stateLine;

// A stream with the job's three handlers (made ANSI, AVATAR, backslash; registered
// AVATAR, ANSI, backslash) writing into a RecordingDriver.
struct JobChain {
    JobChain() {
        chain.stream.setDriver(&recorder);
        recorder.ops.clear();
    }
    void write(const std::string& bytes) {
        for (char c : bytes) chain.stream.writeChar(c);
    }

    RecordingDriver recorder;
    terminal::StandardChain chain;
    terminal::OutputStream& stream = chain.stream;
    terminal::AnsiHandler& ansi = chain.handlers.ansi;
    terminal::AvatarHandler& avatar = chain.handlers.avatar;
    terminal::BackslashCodeHandler& backslash = chain.handlers.backslash;
};

// An in-process host for the plug-in's host calls; every test starts from the
// plug-in's initial screen state.
class TerminalTest : public tarn::test::NativeHostFixture {
protected:
    void SetUp() override {
        NativeHostFixture::SetUp();
        terminal::screenState() = terminal::kInitialScreenState;
    }
};

inline std::string caseName(const ::testing::TestParamInfo<CodeCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

inline std::string colours() {
    return "fg=" + std::to_string(terminal::screenState().foreground) +
           " bg=" + std::to_string(terminal::screenState().background);
}

// Runs the case on a fresh chain, written whole and split in two at every point
// (the stream keeps a code open across writes); each run gives the same result.
inline void expectCase(const CodeCase& c) {
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
        terminal::screenState() = terminal::kInitialScreenState;
        JobChain chain;
        chain.write(c.input.substr(0, split));
        chain.write(c.input.substr(split));
        EXPECT_EQ(chain.recorder.summary(), c.ops) << c.name << ", split after " << split << " bytes";
        if (c.colours != nullptr) EXPECT_EQ(colours(), c.colours) << c.name << ", split after " << split;
    }
}

}  // namespace terminal_test
