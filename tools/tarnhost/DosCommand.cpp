#include "tools/tarnhost/DosCommand.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "host/core/Guest.h"
#include "host/emu/DosRunner.h"

namespace tarn {

namespace {

// A run that did not end through DOS: no exit code of the program's own.
constexpr int kRunFailed = 255;

struct DosOptions {
    std::string image;
};

// Prints what the program printed (byte for byte on standard output) and its
// exit code (on standard error, so standard output stays the program's alone);
// tarnhost then exits with the program's code.
void runDos(const DosOptions& options) {
    DosRunResult result;
    try {
        result = runDosEntry(options.image);
    } catch (const HostFault& fault) {
        std::fprintf(stderr, "tarnhost dos: %s\n", fault.what());
        throw CLI::RuntimeError(kRunFailed);
    }
    std::fwrite(result.output.data(), 1, result.output.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "exit code %d\n", result.exitCode);
    if (result.exitCode != 0) throw CLI::RuntimeError(result.exitCode);
}

}  // namespace

void addDosCommand(CLI::App& app) {
    auto options = std::make_shared<DosOptions>();
    CLI::App* dos = app.add_subcommand("dos", "Run an image as a DOS program (its DOS entry) in the emulator");
    dos->add_option("IMAGE", options->image, "the MZ file, e.g. NODEMSG.EXE")->required()->check(CLI::ExistingFile);
    dos->callback([options] { runDos(*options); });
}

}  // namespace tarn
