// Runs one of the built command-line tools (tarnhost, twlc) as a child process,
// the way a sysop runs it, and reports how it ended: exit code or signal, what
// it printed, and its peak memory. A watchdog kills a child that outlives its
// limit, so a tool that hangs fails its test instead of stalling the suite.
#pragma once
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test {

struct ToolOutcome {
    int exitCode = -1;          // -1 when the child did not exit by itself
    int signal = 0;             // the signal that ended it, or 0
    bool killedByWatchdog = false;
    std::string out;
    std::string err;
    long peakMemoryKiB = 0;     // the child's maximum resident set
};

struct ToolRequest {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> standardInput;   // default /dev/null
    std::map<std::string, std::string> environment;       // added to this process's
    std::filesystem::path workingDirectory;               // default: this process's
    int watchdogSeconds = 120;
    // Sent once signalWhen first holds, polled while the child runs (for tests
    // of what a signal leaves behind); 0 for none.
    int signalOnOutput = 0;
    std::function<bool()> signalWhen;
};

ToolOutcome runTool(const ToolRequest& request);

// The built executables, beside the built plug-in.
std::filesystem::path tarnhostPath();
std::filesystem::path twlcPath();

}  // namespace tarn::test
