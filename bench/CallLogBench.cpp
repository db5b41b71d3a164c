// The stand-in host's call log: time per host call with the log kept and not
// kept, and the memory the kept log holds per call. The calls are those of the
// job's chain writing ANSI-heavy text through its own host driver (putc_user,
// setcolor_user, gotoxy_user, int86, isdigit, strtok, atoi, ...), served by the
// in-process host; the memory is what the C library's allocator holds after
// the run less what the same run holds with the log off, per call logged.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "bench/BenchInputs.h"
#include "host/core/CallLog.h"
#include "host/core/HostCore.h"
#include "host/session/InProcessHost.h"
#include "host/session/Session.h"
#include "terminal/StandardHandlers.h"

namespace {

std::filesystem::path scratchDrive() {
    std::random_device seed;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
        ("call-log-bench-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(root);
    return root;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

struct LogRun {
    double seconds = 0;
    double readSeconds = 0;      // reading the log's lines once, after the run
    std::size_t calls = 0;       // calls logged (0 with the log off)
    std::size_t heapGrowth = 0;  // bytes the allocator holds after the run, more than before it
};

// One pass of the input through the chain and its host driver, on a fresh host.
LogRun runChain(const std::string& input, bool keepLog) {
    const std::filesystem::path drive = scratchDrive();
    LogRun run;
    {
        tarn::BbsSetup setup;
        setup.host.driveC = drive;
        setup.host.keepCallLog = keepLog;
        tarn::InProcessHost host(setup, tarn::LinkedPlugin::linked());
        const std::size_t heapBefore = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        {
            terminal::StandardChain chain;
            for (char c : input) chain.stream.writeChar(c);
            chain.stream.flush(1);
        }
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.calls = host.core().log().size();
        run.heapGrowth = heapInUse() - heapBefore;
        const auto readStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(host.core().log().lines().size());
        run.readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
    }
    std::error_code ec;
    std::filesystem::remove_all(drive, ec);
    return run;
}

void callLog(benchmark::State& state) {
    const std::string input = bench::makeInput(bench::InputKind::AnsiHeavy);
    // The fastest of the runs: the machine is shared.
    LogRun kept, notKept;
    kept.seconds = notKept.seconds = kept.readSeconds = 1e9;
    for (auto _ : state) {
        const LogRun k = runChain(input, true);
        const LogRun n = runChain(input, false);
        const double fastestRead = std::min(k.readSeconds, kept.readSeconds);
        if (k.seconds < kept.seconds) kept = k;
        kept.readSeconds = fastestRead;
        if (n.seconds < notKept.seconds) notKept = n;
    }
    const auto calls = static_cast<double>(kept.calls);
    state.counters["host_calls"] = calls;
    state.counters["ns_per_call_kept"] = kept.seconds * 1e9 / calls;
    state.counters["ns_per_call_not_kept"] = notKept.seconds * 1e9 / calls;
    state.counters["ns_per_line_read"] = kept.readSeconds * 1e9 / calls;
    state.counters["log_bytes_per_call"] =
        (static_cast<double>(kept.heapGrowth) - static_cast<double>(notKept.heapGrowth)) / calls;
}

}  // namespace

BENCHMARK(callLog)->Iterations(3)->Unit(benchmark::kMillisecond);
