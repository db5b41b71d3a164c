/*
 * Binds the options to the fields of limits by reference: limits must outlive the parsing, and its
 * values at the time of the call become the defaults shown in the help.
 */
#include "tools/tarnhost/LimitOptions.h"

#include <CLI/CLI.hpp>

namespace tarn {

void addLimitOptions(CLI::App& cmd, RunLimits& limits) {
    cmd.add_option("--max-seconds", limits.seconds,
                   "end a run of the plug-in that takes longer (not counting the caller's typing)")
        ->capture_default_str();
    cmd.add_option("--max-output", limits.outputBytes, "end a run that sends the caller more bytes")
        ->capture_default_str();
    cmd.add_option("--max-calls", limits.hostCalls, "end a run that makes more host calls")->capture_default_str();
}

}  // namespace tarn
