// tarnhost: a stand-in for the Tarnwick BBS host on Linux. It runs the plug-in
// image in a CPU emulator (or the plug-in compiled natively) over a BBS tree,
// with the caller's terminal, keys, BIOS and DOS file system modelled.
//
// Each subcommand lives in tools/tarnhost/<Name>Command.cpp and is added by its
// add<Name>Command(app); every one is required, so a missing one fails to link.
// A subcommand's callback
// prints what it has to say and, to end with a non-zero exit code, throws
// CLI::RuntimeError(code); a bad command line exits with 2 and one line naming
// the subcommand (toolbase/CommandLineExit.h), and any other
// exception is reported as "tarnhost: ..." with exit code 1, never as a crash
// (ExitCodes.h). A signal that ends tarnhost first restores the terminal and
// removes the scratch directories (toolbase/SignalCleanup.h).
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "toolbase/SignalCleanup.h"
#include "toolbase/TerminalSafe.h"
#include "toolbase/CommandLineExit.h"
#include "tools/tarnhost/ExitCodes.h"

namespace tarn {
void addDosCommand(CLI::App& app);
void addRunCommand(CLI::App& app);
void addRenderCommand(CLI::App& app);
void addProfileCommand(CLI::App& app);
void addShowCommand(CLI::App& app);
void addDosboxCommand(CLI::App& app);
void addSendCommand(CLI::App& app);
void addServeCommand(CLI::App& app);
void addWhoCommand(CLI::App& app);
}  // namespace tarn

int main(int argc, char** argv) {
    tarn::installSignalCleanup();
    CLI::App app{"tarnhost: a stand-in Tarnwick BBS host that runs the node message plug-in "
                 "(its DOS image in an emulator, or natively) over a BBS directory",
                 "tarnhost"};
    app.require_subcommand(0, 1);
    tarn::addDosCommand(app);
    tarn::addRunCommand(app);
    tarn::addRenderCommand(app);
    tarn::addProfileCommand(app);
    tarn::addShowCommand(app);
    tarn::addDosboxCommand(app);
    tarn::addSendCommand(app);
    tarn::addServeCommand(app);
    tarn::addWhoCommand(app);
    app.set_version_flag("--version", "tarnhost " TARN_VERSION);
    try {
        app.parse(argc, argv);
        // A subcommand is needed: alone, tarnhost says what it takes.
        if (app.get_subcommands().empty()) {
            std::cout << app.help();
            return tarn::kExitBadInput;
        }
    } catch (const CLI::ParseError& e) {
        return tarn::exitOnCommandLine(app, e);
    } catch (const std::exception& e) {
        std::cerr << "tarnhost: " << tarn::terminalSafe(e.what()) << "\n";
        return tarn::kExitInternalError;
    }
    return 0;
}
