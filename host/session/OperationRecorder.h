// A terminal driver that notes every operation the output stream and the code
// handlers make on it, one line each in the form tarnhost render --ops prints,
// then lets the base driver keep the screen state and send text to the host.
// Operations the driver makes on itself (the writeChars of putChar, the gotoXY of
// clearScreen) are not noted. Used by tarnhost and by the engine's unit tests;
// whatever includes it is built without RTTI, like the plug-in classes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/ScreenState.h"
#include "terminal/TerminalDriver.h"

namespace tarn {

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

// The final line of --ops: the screen state after the last operation.
inline std::string stateLine(const terminal::ScreenState& s) {
    return "state column=" + std::to_string(s.column) + " row=" + std::to_string(s.row) +
           " foreground=" + std::to_string(s.foreground) + " background=" + std::to_string(s.background) +
           " lineCount=" + std::to_string(s.lineCount) + " savedColumn=" + std::to_string(s.savedColumn) +
           " savedRow=" + std::to_string(s.savedRow);
}

class OperationRecorder : public terminal::TerminalDriver {
public:
    std::vector<std::string> ops;   // "putChar 65", "writeChars 2 1b78", "gotoXY 20 10", ...

    void clearScreen() override {
        Outer o(*this, "clearScreen");
        TerminalDriver::clearScreen();
    }
    void clearToEndOfLine() override {
        Outer o(*this, "clearToEndOfLine");
        TerminalDriver::clearToEndOfLine();
    }
    void setForeground(std::int16_t colour) override {
        Outer o(*this, "setForeground " + std::to_string(colour));
        TerminalDriver::setForeground(colour);
    }
    void setBackground(std::int16_t colour) override {
        Outer o(*this, "setBackground " + std::to_string(colour));
        TerminalDriver::setBackground(colour);
    }
    void setAttribute(std::int16_t attribute) override {
        Outer o(*this, "setAttribute " + std::to_string(attribute));
        TerminalDriver::setAttribute(attribute);
    }
    void putChar(char c) override {
        Outer o(*this, "putChar " + std::to_string(static_cast<unsigned char>(c)));
        TerminalDriver::putChar(c);
    }
    void writeChars(const char* s, std::int16_t count) override {
        std::string line = "writeChars " + std::to_string(count);
        if (count > 0) line += " " + hexOf(s, count);
        Outer o(*this, line);
        TerminalDriver::writeChars(s, count);
    }
    void cursorUp(std::int16_t count) override {
        Outer o(*this, "cursorUp " + std::to_string(count));
        TerminalDriver::cursorUp(count);
    }
    void cursorDown(std::int16_t count) override {
        Outer o(*this, "cursorDown " + std::to_string(count));
        TerminalDriver::cursorDown(count);
    }
    void cursorLeft(std::int16_t count) override {
        Outer o(*this, "cursorLeft " + std::to_string(count));
        TerminalDriver::cursorLeft(count);
    }
    void cursorRight(std::int16_t count) override {
        Outer o(*this, "cursorRight " + std::to_string(count));
        TerminalDriver::cursorRight(count);
    }
    void gotoXY(std::int16_t column, std::int16_t row) override {
        Outer o(*this, "gotoXY " + std::to_string(column) + " " + std::to_string(row));
        TerminalDriver::gotoXY(column, row);
    }

private:
    // Notes the outermost operation only.
    struct Outer {
        Outer(OperationRecorder& r, const std::string& line) : recorder(r) {
            if (recorder.depth_++ == 0) recorder.ops.push_back(line);
        }
        ~Outer() { --recorder.depth_; }
        OperationRecorder& recorder;
    };
    int depth_ = 0;
};

}  // namespace tarn
