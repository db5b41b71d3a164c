// The options that bound one run of the plug-in (--max-seconds, --max-output,
// --max-calls), for every subcommand that runs it.
#pragma once
#include "host/core/HostCore.h"

namespace CLI {
class App;
}

namespace tarn {

void addLimitOptions(CLI::App& cmd, RunLimits& limits);

}  // namespace tarn
