// The output engine's speed: the job's chain (handlers made ANSI, AVATAR,
// backslash; registered AVATAR, ANSI, backslash) over three generated inputs.
//  - Native: bytes per second into a driver that only counts, in this process
//    (the character classification the handlers ask of the host included),
//    and of Debian's libvterm fed the same bytes in the same run, twice: with
//    its screen (every character stored in its cells) and without (its parser
//    and state alone: the cursor and the pen tracked, as our chain tracks
//    them, nothing stored), with both ratios.
//  - Image: instructions executed inside the image per byte, counted by the
//    emulator, for the probe's render job less a run that only reads the file.
// Each native run also counts the host mallocs made while writing: the engine
// allocates nothing per character, so the figure must be 0.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchInputs.h"
#include "host/core/HostHeap.h"
#include "host/core/HostCore.h"
#include "host/session/InProcessHost.h"
#include "host/session/Session.h"
#include "terminal/StandardHandlers.h"
#include "terminal/OutputStream.h"
#include "terminal/ScreenState.h"
#include "terminal/TerminalDriver.h"

namespace {

using bench::InputKind;

// Counts what it is asked to do, and does nothing else.
class CountingDriver : public terminal::TerminalDriver {
public:
    std::uint64_t operations = 0;
    std::uint64_t textBytes = 0;

    void clearScreen() override { ++operations; }
    void clearToEndOfLine() override { ++operations; }
    void setForeground(std::int16_t) override { ++operations; }
    void setBackground(std::int16_t) override { ++operations; }
    void setAttribute(std::int16_t) override { ++operations; }
    void putChar(char) override {
        ++operations;
        ++textBytes;
    }
    void writeChars(const char*, std::int16_t count) override {
        ++operations;
        textBytes += static_cast<std::uint64_t>(count);
    }
    void cursorUp(std::int16_t) override { ++operations; }
    void cursorDown(std::int16_t) override { ++operations; }
    void cursorLeft(std::int16_t) override { ++operations; }
    void cursorRight(std::int16_t) override { ++operations; }
    void gotoXY(std::int16_t, std::int16_t) override { ++operations; }
};

std::filesystem::path scratchDirectory(const char* purpose) {
    std::random_device seed;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
        (std::string("terminal-bench-") + purpose + "-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(root);
    return root;
}

// The stand-in host in this process, serving the plug-in's pieces linked in,
// over a scratch drive that nobody's log is kept for.
class BenchHost {
public:
    BenchHost() : drive_(scratchDirectory("native")), host_(setupFor(drive_), tarn::LinkedPlugin::linked()) {}
    ~BenchHost() {
        std::error_code ec;
        std::filesystem::remove_all(drive_, ec);
    }
    tarn::HostCore& core() { return host_.core(); }

private:
    static tarn::BbsSetup setupFor(const std::filesystem::path& drive) {
        tarn::BbsSetup setup;
        setup.host.driveC = drive;
        setup.host.keepCallLog = false;   // nobody reads it: the host formats nothing
        return setup;
    }
    std::filesystem::path drive_;
    tarn::InProcessHost host_;
};

// Debian's libvterm over an 80 x 25 screen, as the stand-in host keeps the
// caller's; fed in chunks of 4 KiB (a larger write overflows its stack). With
// its screen, each character is stored in the screen's cells (no damage
// callbacks: nobody draws); without, only the state layer runs, with no
// callbacks at all: the parser, the cursor and the pen.
class Vterm {
public:
    explicit Vterm(bool withScreen) : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 0);
        if (withScreen) vterm_screen_reset(vterm_obtain_screen(vt_), 1);
        else vterm_state_reset(vterm_obtain_state(vt_), 1);
    }
    ~Vterm() { vterm_free(vt_); }
    Vterm(const Vterm&) = delete;
    Vterm& operator=(const Vterm&) = delete;
    void feed(const std::string& bytes) {
        constexpr std::size_t kChunk = 4096;
        for (std::size_t at = 0; at < bytes.size(); at += kChunk)
            vterm_input_write(vt_, bytes.data() + at, std::min(kChunk, bytes.size() - at));
    }

private:
    VTerm* vt_;
};

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void nativeEngine(benchmark::State& state, InputKind kind) {
    const std::string input = bench::makeInput(kind);
    BenchHost host;
    CountingDriver counter;
    terminal::StandardChain chain;
    terminal::OutputStream& stream = chain.stream;
    stream.setDriver(&counter);
    Vterm withScreen(true), stateOnly(false);
    unsigned mallocs = 0;
    Clock::duration chainTime{}, screenTime{}, stateTime{};
    for (auto _ : state) {
        // Each pass is one entry's worth of calls against the host's bounds,
        // so that a longer run (--benchmark_min_time) never meets them.
        host.core().beginEntry();
        const unsigned before = host.core().heap().calls();
        const Clock::time_point start = Clock::now();
        for (char c : input) stream.writeChar(c);
        stream.flush(1);
        const Clock::time_point chainEnd = Clock::now();
        mallocs += host.core().heap().calls() - before;
        withScreen.feed(input);
        const Clock::time_point screenEnd = Clock::now();
        stateOnly.feed(input);
        stateTime += Clock::now() - screenEnd;
        screenTime += screenEnd - chainEnd;
        chainTime += chainEnd - start;
    }
    const double bytes = static_cast<double>(state.iterations() * input.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["chain_MB_per_s"] = bytes / secondsOf(chainTime) / 1e6;
    state.counters["libvterm_screen_MB_per_s"] = bytes / secondsOf(screenTime) / 1e6;
    state.counters["libvterm_state_MB_per_s"] = bytes / secondsOf(stateTime) / 1e6;
    state.counters["chain_vs_libvterm_screen"] = secondsOf(screenTime) / secondsOf(chainTime);
    state.counters["chain_vs_libvterm_state"] = secondsOf(stateTime) / secondsOf(chainTime);
    state.counters["mallocs_while_writing"] = static_cast<double>(mallocs);
    state.counters["operations_per_byte"] = static_cast<double>(counter.operations) / bytes;
}

// One run of the probe's render job (mode 0) or of its read-only pass (mode 1)
// in the image, with the emulator counting instructions.
tarn::RunResult imageRun(const std::string& input, std::int16_t mode) {
    const std::filesystem::path drive = scratchDirectory("image");
    {
        std::ofstream out(drive / "RENDER.DAT", std::ios::binary);
        out << input;
    }
    tarn::BbsSetup setup;
    setup.host.driveC = drive;
    setup.countInstructions = true;
    constexpr std::int16_t kProbeRenderJob = 2;
    tarn::RunResult result =
        tarn::Session::runOnce(setup, tarn::Build::Image, tarn::PluginPaths::probe(), kProbeRenderJob, mode);
    std::error_code ec;
    std::filesystem::remove_all(drive, ec);
    return result;
}

void imageInstructions(benchmark::State& state, InputKind kind) {
    const std::string input = bench::makeInput(kind);
    constexpr std::int16_t kRender = 0;
    constexpr std::int16_t kReadOnly = 1;
    double perByte = 0;
    double heapHighWater = 0;
    double stackHighWater = 0;
    for (auto _ : state) {
        const tarn::RunResult render = imageRun(input, kRender);
        const tarn::RunResult read = imageRun(input, kReadOnly);
        if (!render.ok || !read.ok) {
            state.SkipWithError((render.ok ? read.failure : render.failure).c_str());
            return;
        }
        perByte = static_cast<double>(render.figures.instructions - read.figures.instructions) /
                  static_cast<double>(input.size());
        heapHighWater = render.figures.heapHighWater;
        stackHighWater = render.figures.stackHighWater;
    }
    state.counters["instructions_per_byte"] = perByte;
    state.counters["heap_high_water"] = heapHighWater;
    state.counters["stack_high_water"] = stackHighWater;
}

}  // namespace

BENCHMARK_CAPTURE(nativeEngine, plain, InputKind::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nativeEngine, ansi, InputKind::AnsiHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nativeEngine, avatar, InputKind::AvatarHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(imageInstructions, plain, InputKind::Plain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(imageInstructions, ansi, InputKind::AnsiHeavy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(imageInstructions, avatar, InputKind::AvatarHeavy)->Iterations(1)->Unit(benchmark::kMillisecond);

