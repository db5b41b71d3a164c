#include "tools/tarnhost/DosCommand.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "host/core/Guest.h"
#include "toolbase/TerminalSafe.h"
#include "host/emu/DosRunner.h"
#include "tools/tarnhost/ExitCodes.h"

namespace tarn {

namespace {


struct DosOptions {
    std::string image;
};

// Prints what the program printed (byte for byte on standard output) and its
// exit code (on standard error, so standard output stays the program's alone);
// tarnhost then exits with the program's code. A file that cannot be loaded
// (no MZ file, a relocation outside its load module, more memory than there
// is) exits with 2, as run does, and a run that did not end through DOS with 3; neither prints an
// "exit code" line, which tells them from a program that exits with 2 or 3.
void runDos(const DosOptions& options) {
    try {
        checkDosImage(options.image);
    } catch (const HostFault& fault) {
        std::fprintf(stderr, "tarnhost dos: %s\n", terminalSafe(fault.what()).c_str());
        throw CLI::RuntimeError(kExitBadInput);
    }
    DosRunResult result;
    try {
        result = runDosEntry(options.image);
    } catch (const HostFault& fault) {
        std::fprintf(stderr, "tarnhost dos: %s\n", terminalSafe(fault.what()).c_str());
        throw CLI::RuntimeError(kExitRunFailed);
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
    dos->add_option("IMAGE", options->image, "the MZ file, e.g. NODEMSG.EXE")->required();
    dos->callback([options] { runDos(*options); });
}

}  // namespace tarn
