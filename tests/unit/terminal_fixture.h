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
#include "terminal/AnsiHandler.h"
#include "terminal/AvatarHandler.h"
#include "terminal/BackslashCodeHandler.h"
#include "terminal/OutputStream.h"
#include "terminal/ScreenState.h"
#include "terminal/SequenceBuffer.h"
#include "terminal/TerminalDriver.h"
#include "tests/support/NativeHostFixture.h"

namespace terminal_test {

inline std::string hexOf(const char* s, int count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Records each operation made on it from outside, then lets the base keep
// ScreenState (and send text to the host). Operations the driver makes on itself
// (putChar's writeChars, clearScreen's gotoXY) are not recorded.
class RecordingDriver : public terminal::TerminalDriver {
public:
    std::vector<std::string> ops;

    void clearScreen() override { Scope s(*this, "clearScreen"); TerminalDriver::clearScreen(); }
    void clearToEndOfLine() override { Scope s(*this, "clearToEndOfLine"); TerminalDriver::clearToEndOfLine(); }
    void setForeground(std::int16_t colour) override {
        Scope s(*this, "setForeground " + std::to_string(colour));
        TerminalDriver::setForeground(colour);
    }
    void setBackground(std::int16_t colour) override {
        Scope s(*this, "setBackground " + std::to_string(colour));
        TerminalDriver::setBackground(colour);
    }
    void setAttribute(std::int16_t attribute) override {
        Scope s(*this, "setAttribute " + std::to_string(attribute));
        TerminalDriver::setAttribute(attribute);
    }
    void putChar(char c) override {
        Scope s(*this, "putChar " + std::to_string(static_cast<unsigned char>(c)));
        TerminalDriver::putChar(c);
    }
    void writeChars(const char* text, std::int16_t count) override {
        std::string op = "writeChars " + std::to_string(count);
        if (count > 0) op += " " + hexOf(text, count);
        Scope s(*this, op);
        TerminalDriver::writeChars(text, count);
    }
    void cursorUp(std::int16_t count) override { Scope s(*this, "cursorUp " + std::to_string(count)); TerminalDriver::cursorUp(count); }
    void cursorDown(std::int16_t count) override { Scope s(*this, "cursorDown " + std::to_string(count)); TerminalDriver::cursorDown(count); }
    void cursorLeft(std::int16_t count) override { Scope s(*this, "cursorLeft " + std::to_string(count)); TerminalDriver::cursorLeft(count); }
    void cursorRight(std::int16_t count) override { Scope s(*this, "cursorRight " + std::to_string(count)); TerminalDriver::cursorRight(count); }
    void gotoXY(std::int16_t column, std::int16_t row) override {
        Scope s(*this, "gotoXY " + std::to_string(column) + " " + std::to_string(row));
        TerminalDriver::gotoXY(column, row);
    }

    // The operations in short: runs of printable putChars as 'text', empty
    // writeChars (the line-count reset of every claim) left out unless asked for.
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

private:
    // Records the outermost operation only.
    struct Scope {
        Scope(RecordingDriver& d, const std::string& op) : driver(d) {
            if (driver.depth_++ == 0) driver.ops.push_back(op);
        }
        ~Scope() { --driver.depth_; }
        RecordingDriver& driver;
    };
    int depth_ = 0;
};

// The screen state in the final line of tarnhost render --ops.
inline std::string stateLine(const terminal::ScreenState& s) {
    return "state column=" + std::to_string(s.column) + " row=" + std::to_string(s.row) +
           " foreground=" + std::to_string(s.foreground) + " background=" + std::to_string(s.background) +
           " linesAdvanced=" + std::to_string(s.linesAdvanced) + " savedColumn=" + std::to_string(s.savedColumn) +
           " savedRow=" + std::to_string(s.savedRow);
}

// A stream with the job's three handlers (made ANSI, AVATAR, backslash; registered
// AVATAR, ANSI, backslash) writing into a RecordingDriver.
struct JobChain {
    JobChain() {
        stream.setDriver(&recorder);
        stream.registerHandler(avatar);
        stream.registerHandler(ansi);
        stream.registerHandler(backslash);
        recorder.ops.clear();
    }
    void write(const std::string& bytes) {
        for (char c : bytes) stream.writeChar(c);
    }

    RecordingDriver recorder;
    terminal::OutputStream stream;
    terminal::AnsiHandler ansi;
    terminal::AvatarHandler avatar;
    terminal::BackslashCodeHandler backslash;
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
