// The image's figures, each counted by the emulator inside the image:
//  - instructions per displayed character on the display path (showTextFile
//    with its fgetc, feof and output, through the job's chain) for the three
//    generated inputs and for every file of ../shared/corpus, each with its
//    host calls a character and the gate's share of its instructions;
//  - instructions per character of a plain node message (the product's job);
//  - instructions per host call of the gate for one word argument;
//  - the image's size on disk, its stack high-water mark and its heap peak on
//    the example BBS.
// Each per-unit figure is the difference of two runs that differ only in what
// is measured, divided by how much of it there was.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "host/session/Session.h"
#include "tests/probe/ProbeHostCases.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/BundledTree.h"
#include "tools/tarnhost/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;
using bench::InputKind;

constexpr std::int16_t kProbeRenderJob = 2;
constexpr std::int16_t kShowTextFile = 2;
constexpr std::int16_t kProbeHostJob = 5;
constexpr std::int16_t kGateCalls = 10000;
constexpr std::size_t kNodeMessageBytes = 8 * 1024;
// Enough Enter keys for every wait a display file or the node message job may make.
constexpr std::size_t kEnterKeys = 64;
constexpr std::uint16_t kEnter = '\r';

// A drive C: of the run's own, with one file on it.
class ScratchDrive {
public:
    ScratchDrive() : directory_("nodemsg-bench") {}
    const fs::path& root() const { return directory_.root(); }
    void write(const fs::path& relative, const std::string& bytes) const {
        std::ofstream(root() / relative, std::ios::binary) << bytes;
    }

private:
    tarn::ScratchDirectory directory_;
};

std::vector<tarn::KeyPress> enterKeys() { return std::vector<tarn::KeyPress>(kEnterKeys, {kEnter, 0}); }

// One image run with the instructions counted; a failed run ends the benchmark.
bool countedRun(benchmark::State& state, tarn::BbsSetup setup, const tarn::PluginPaths& paths, std::int16_t a,
                std::int16_t b, std::int16_t c, tarn::RunResult& result) {
    setup.countInstructions = true;
    setup.host.keepCallLog = false;
    if (setup.host.keys.empty()) setup.host.keys = enterKeys();
    result = tarn::Session::runOnce(setup, tarn::Build::Image, paths, a, b, c);
    if (!result.ok) state.SkipWithError(result.failure.c_str());
    return result.ok;
}

std::uint64_t hostCalls(const tarn::RunResult& run) {
    std::uint64_t calls = 0;
    for (const auto& [service, count] : run.callsByService) calls += count;
    return calls;
}

// The gate's instructions for a host call of one word argument: a run of such
// calls less the same loop without them, per call.
std::optional<double> measureGateCall(benchmark::State& state) {
    tarn::RunResult calls, loop;
    ScratchDrive drive;
    tarn::BbsSetup setup;
    setup.host.driveC = drive.root();
    if (!countedRun(state, setup, tarn::PluginPaths::probe(), kProbeHostJob, probe::kWordCalls, kGateCalls, calls) ||
        !countedRun(state, setup, tarn::PluginPaths::probe(), kProbeHostJob, probe::kWordCallLoop, kGateCalls, loop))
        return std::nullopt;
    return static_cast<double>(calls.figures.instructions - loop.figures.instructions) / kGateCalls;
}

// The same, measured once a run for every display-path figure.
std::optional<double> gateCall(benchmark::State& state) {
    static std::optional<double> perCall;
    if (!perCall) perCall = measureGateCall(state);
    return perCall;
}

// showTextFile of these bytes, less showTextFile of an empty file, per byte;
// beside it the part of that the gate takes (its host calls a byte times the
// gate's instructions a call, the floor no display loop goes below) and what
// the plug-in's own code takes above it.
void displayPath(benchmark::State& state, const std::string& bytes) {
    double perByte = 0, callsPerByte = 0;
    for (auto _ : state) {
        tarn::RunResult shown, empty;
        for (const auto& [content, result] : {std::pair<const std::string&, tarn::RunResult&>{bytes, shown},
                                              std::pair<const std::string&, tarn::RunResult&>{std::string(), empty}}) {
            ScratchDrive drive;
            drive.write("RENDER.DAT", content);
            tarn::BbsSetup setup;
            setup.host.driveC = drive.root();
            if (!countedRun(state, setup, tarn::PluginPaths::probe(), kProbeRenderJob, kShowTextFile, 0, result)) return;
        }
        const auto size = static_cast<double>(bytes.size());
        perByte = static_cast<double>(shown.figures.instructions - empty.figures.instructions) / size;
        callsPerByte = static_cast<double>(hostCalls(shown) - hostCalls(empty)) / size;
    }
    const std::optional<double> gate = gateCall(state);
    if (!gate) return;
    const double gatePerByte = callsPerByte * *gate;
    state.counters["instructions_per_char"] = perByte;
    state.counters["host_calls_per_char"] = callsPerByte;
    state.counters["gate_per_char"] = gatePerByte;
    state.counters["gate_share_pct"] = perByte > 0 ? 100.0 * gatePerByte / perByte : 0.0;
    state.counters["above_gate_per_char"] = perByte - gatePerByte;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void displayGenerated(benchmark::State& state, InputKind kind) { displayPath(state, bench::makeInput(kind)); }

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The corpus beside the project's checkout (../shared/corpus), when there is one.
std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    const std::optional<fs::path> example = tarn::BundledTree::sourceTree();
    if (!example) return files;
    const fs::path corpus = example->parent_path().parent_path().parent_path() / "shared" / "corpus";
    std::error_code ec;
    // Display files by their extension (.ans, .avt in either case): nothing else
    // that may lie there.
    for (const auto& entry : fs::directory_iterator(corpus, ec)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file(ec) && (ext == ".ans" || ext == ".avt")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A node message of plain text lines, as long as asked.
std::string plainNodeMessage(std::size_t bytes) {
    const std::string line = "The quick brown fox jumps over the lazy dog; the sysop says hello.\r\n";
    std::string message;
    while (message.size() + line.size() <= bytes) message += line;
    return message;
}

// The example BBS's setup with its node message replaced, on a copy of the tree.
bool exampleRun(benchmark::State& state, const std::optional<std::string>& message, tarn::RunResult& result) {
    const std::optional<fs::path> tree = tarn::BundledTree::sourceTree();
    if (!tree) {
        state.SkipWithError("the example BBS tree is not found");
        return false;
    }
    tarn::TreeCopy copy(*tree, tarn::BundledTree::builtLanguageDirectory());
    tarn::BbsSetup setup = tarn::BbsSettings::load(copy.root());
    setup.host.driveC = copy.root();
    if (message) std::ofstream(copy.root() / "DOROZ" / "node1.ra", std::ios::binary) << *message;
    return countedRun(state, setup, tarn::PluginPaths::product(), 0, 0, 0, result);
}

void nodeMessage(benchmark::State& state) {
    const std::string longer = plainNodeMessage(kNodeMessageBytes);
    const std::string shorter = plainNodeMessage(kNodeMessageBytes / 2);
    double perChar = 0;
    for (auto _ : state) {
        tarn::RunResult a, b;
        if (!exampleRun(state, longer, a) || !exampleRun(state, shorter, b)) return;
        perChar = static_cast<double>(a.figures.instructions - b.figures.instructions) /
                  static_cast<double>(longer.size() - shorter.size());
    }
    state.counters["instructions_per_char"] = perChar;
}

void gateWordCall(benchmark::State& state) {
    double perCall = 0;
    for (auto _ : state) {
        const std::optional<double> measured = measureGateCall(state);
        if (!measured) return;
        perCall = *measured;
    }
    state.counters["instructions_per_call"] = perCall;
}

void exampleFigures(benchmark::State& state) {
    tarn::RunResult run;
    for (auto _ : state) {
        if (!exampleRun(state, std::nullopt, run)) return;
    }
    std::error_code ec;
    state.counters["image_bytes"] = static_cast<double>(fs::file_size(tarn::PluginPaths::product().image, ec));
    state.counters["stack_high_water"] = run.figures.stackHighWater;
    state.counters["heap_peak"] = run.figures.heapHighWater;
}

// The corpus's files are found when the program starts, one benchmark each.
int registerCorpus() {
    for (const fs::path& file : corpusFiles()) {
        const std::string bytes = readAll(file);
        if (bytes.empty()) continue;
        benchmark::RegisterBenchmark(("imageDisplay/corpus/" + file.filename().string()).c_str(),
                                     [bytes](benchmark::State& state) { displayPath(state, bytes); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int corpusRegistered = registerCorpus();

}  // namespace

BENCHMARK_CAPTURE(displayGenerated, plain, InputKind::Plain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(displayGenerated, ansi, InputKind::AnsiHeavy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(displayGenerated, avatar, InputKind::AvatarHeavy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(nodeMessage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(gateWordCall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(exampleFigures)->Iterations(1)->Unit(benchmark::kMillisecond);
