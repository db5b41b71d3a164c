// The in-process half of tarnhost render --ops: the plug-in's engine, linked in,
// writes the bytes through the job's chain into a driver that notes every
// operation. Built without RTTI, like the plug-in classes it derives from.
#include "tools/tarnhost/RenderOperations.h"

#include <unistd.h>

#include <filesystem>
#include <random>

#include "host/core/HostCore.h"
#include "host/native/NativeMemory.h"
#include "host/native/NativeServices.h"
#include "host/session/Session.h"
#include "host/session/SessionSetup.h"
#include "runtime/native/NativeAbi.h"
#include "terminal/AnsiHandler.h"
#include "terminal/AvatarHandler.h"
#include "terminal/BackslashCodeHandler.h"
#include "terminal/OutputStream.h"
#include "terminal/ScreenState.h"
#include "terminal/TerminalDriver.h"

namespace tarn {

namespace {

// An empty directory that stands for drive C: while the engine runs.
std::filesystem::path scratchDirectory() {
    std::random_device seed;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
        ("tarnhost-ops-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(root);
    return root;
}

std::string hexOf(const char* s, int count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Notes every operation that the stream and the handlers make on it, one line
// each, then lets the base driver keep the screen state and send text to the
// host. Operations the driver makes on itself (the writeChars of putChar, the
// gotoXY of clearScreen) are not noted.
class OperationRecorder : public terminal::TerminalDriver {
public:
    explicit OperationRecorder(std::vector<std::string>& lines) : lines_(lines) {}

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
            if (recorder.depth_++ == 0) recorder.lines_.push_back(line);
        }
        ~Outer() { --recorder.depth_; }
        OperationRecorder& recorder;
    };
    std::vector<std::string>& lines_;
    int depth_ = 0;
};

std::string stateLine(const terminal::ScreenState& s) {
    return "state column=" + std::to_string(s.column) + " row=" + std::to_string(s.row) +
           " foreground=" + std::to_string(s.foreground) + " background=" + std::to_string(s.background) +
           " linesAdvanced=" + std::to_string(s.linesAdvanced) + " savedColumn=" + std::to_string(s.savedColumn) +
           " savedRow=" + std::to_string(s.savedRow);
}

// The bytes through the job's chain in this process (the plug-in's pieces are
// linked in), its driver replaced by the recorder. The handlers are destroyed
// before the stream, as the job does, so a code cut off at the end is written
// out as text by them.
void renderOperations(const std::string& bytes, std::vector<std::string>& lines) {
    OperationRecorder recorder(lines);
    terminal::OutputStream stream;
    terminal::AnsiHandler ansi;
    terminal::AvatarHandler avatar;
    terminal::BackslashCodeHandler backslash;
    stream.setDriver(&recorder);
    stream.registerHandler(avatar);
    stream.registerHandler(ansi);
    stream.registerHandler(backslash);
    for (char c : bytes) stream.writeChar(c);
}

}  // namespace

OperationTrace traceOperations(const std::string& bytes) {
    const std::filesystem::path drive = scratchDirectory();
    BbsSetup setup;
    setup.driveC = drive;
    HostCore core(SessionSetup::hostSetup(setup));
    NativeMemory memory(tw_native_segment_bases);
    core.beginLoad();
    NativeServices::fill(tw_native_service_table, tw_native_data_block, core, memory, SessionSetup::handover(setup));
    terminal::screenState() = terminal::kInitialScreenState;
    OperationTrace trace;
    try {
        NativeServices::runGuarded([&bytes, &trace] { renderOperations(bytes, trace.operations); });
        trace.state = stateLine(terminal::screenState());
    } catch (const HostFault& fault) {
        trace.failure = fault.what();
    }
    core.endLoad(memory);
    NativeServices::deactivate();
    std::error_code ec;
    std::filesystem::remove_all(drive, ec);
    return trace;
}

}  // namespace tarn
