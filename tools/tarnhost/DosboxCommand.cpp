// tarnhost dosbox: the built image under a real DOS. TWDOS.EXE loads and serves
// it in DOSBox (headless) over the BBS tree and tarnhost.toml that `tarnhost
// run` takes; afterwards it shows what the caller got, what became of the node
// message file and what is left in the BIOS keyboard buffer, as run does.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/core/caller/CallerTerminal.h"
#include "toolbase/Cp437.h"
#include "toolbase/RegularFile.h"
#include "toolbase/TerminalSafe.h"
#include "host/dosbox/DosboxRunner.h"
#include "host/session/Session.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/BundledTree.h"
#include "tools/tarnhost/CommonOptions.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/KeyScript.h"
#include "tools/tarnhost/report/NodeMessageWatch.h"
#include "host/core/caller/RawView.h"
#include "tools/tarnhost/RunCommand.h"
#include "tools/tarnhost/report/RunReport.h"

namespace tarn {

namespace {

// runDosbox also compares TWDOS's own exit code with this value to recognise a refused setup, so
// the two have to agree.
constexpr int kSetupFailed = kExitBadInput;
constexpr int kRunFailed = kExitRunFailed;
constexpr int kDefaultTimeout = 60;

// Filled by CLI11 and read once parsing is done. An empty bbs selects the bundled example and an
// empty image the built plug-in; node and keys, when not given, leave what the settings file says.
struct DosboxCommandOptions {
    std::string bbs;
    std::optional<int> node;
    std::string image;
    std::optional<std::string> keys;
    std::string show = "screen";
    std::string traceMode;   // "summary" or "all" when --trace is given
    bool copy = false;
    int timeout = kDefaultTimeout;
};

// The exception carries the exit code out through CLI11. Since this never returns, code after a
// call can rely on the condition that was tested, as runDosbox does with found.
[[noreturn]] void failed(int code, const std::string& message) {
    std::cerr << "tarnhost dosbox: " << terminalSafe(message) << "\n";
    throw CLI::RuntimeError(code);
}

// The caller's 80 x 25 screen after the bytes, without blank lines at the bottom.
void printScreen(const std::string& output, const BbsSetup& setup) {
    // Starts at the cursor position of the setup, so the output lands where it would on the
    // caller's screen.
    CallerTerminal screen(setup.host.cursorColumn, setup.host.cursorRow);
    screen.send(output);
    std::vector<std::string> lines = screen.screenLines();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::string& line : lines) std::cout << line << "\n";
}

// A refusal about the temporary copy, naming the sysop's own files instead,
// since the copy is gone by the time the sysop reads it.
std::string sysopsPaths(std::string message, const std::filesystem::path& copy, const std::filesystem::path& tree) {
    std::error_code ec;
    // The message may spell the copy's path either way when the temporary directory is reached
    // through a link. If canonical fails it gives an empty path, which is skipped because an empty
    // string would match everywhere.
    for (const std::string& root : {copy.string(), std::filesystem::canonical(copy, ec).string()}) {
        if (root.empty()) continue;
        // The search goes on after the inserted path. Otherwise a tree whose own path contains
        // root would be found again and replaced without end.
        for (std::size_t at = message.find(root); at != std::string::npos; at = message.find(root, at + tree.string().size())) {
            message.replace(at, root.size(), tree.string());
        }
    }
    return message;
}

// Settles the tree, the settings, the copy and the image before DOSBox starts, and trouble with
// these exits with kSetupFailed. After a run the screen, the call log and the report are printed
// first and failure is raised last, so a failed run still shows what the caller got.
void runDosbox(const DosboxCommandOptions& options) {
    const bool bundled = options.bbs.empty();
    std::filesystem::path tree = options.bbs;
    if (bundled) {
        const std::optional<std::filesystem::path> found = BundledTree::sourceTree();
        if (!found) failed(kSetupFailed, "cannot find the bundled example BBS tree (examples/bbs); give a tree with --bbs DIR");
        tree = *found;
    }
    BbsSetup setup;
    try {
        setup = BbsSettings::load(tree);
        // The command line overrides the file, so this has to follow load, which replaces the
        // whole setup. The cast is exact because --node accepts only 1 to 32767.
        if (options.node) setup.nodeNumber = static_cast<std::int16_t>(*options.node);
        if (options.keys) setup.host.keys = KeyScript::parse(*options.keys);
    } catch (const SettingsError& e) {
        failed(kSetupFailed, e.what());
    } catch (const KeyScriptError& e) {
        failed(kSetupFailed, e.what());
    }
    // The bundled example always runs on a copy, with its built language files.
    std::unique_ptr<TreeCopy> copy;
    // copy is declared outside this block because the temporary directory goes when the object
    // does, and the run and the report still need it.
    if (bundled || options.copy) {
        std::optional<std::filesystem::path> language;
        std::error_code ec;
        // Missing language files are no error here: the example is then copied just as it stands.
        if (bundled && std::filesystem::is_directory(BundledTree::builtLanguageDirectory(), ec))
            language = BundledTree::builtLanguageDirectory();
        try {
            copy = std::make_unique<TreeCopy>(tree, language);
        } catch (const std::runtime_error& e) {
            failed(kSetupFailed, e.what());
        }
        for (const std::filesystem::path& p : copy->leftOut())
            std::cerr << "tarnhost dosbox: not copied: " << terminalSafe(p) << " (a FIFO, device or socket)\n";
        // From here on drive C: is the copy, while tree still names the original for messages.
        setup.host.driveC = copy->root();
    }
    DosboxOptions run;
    run.twdos = DosboxRunner::builtTwdos();
    run.image = options.image.empty() ? PluginPaths::product().image : std::filesystem::path(options.image);
    run.timeoutSeconds = options.timeout;
    if (const std::string reason = notRegularReason(run.image, true); !reason.empty())
        failed(kSetupFailed, "the plug-in " + reason);
    if (!DosboxRunner::available()) failed(kSetupFailed, "dosbox is not installed (scripts/setup.sh installs it)");

    // Made after drive C: is settled, since it is built from the setup, and before the run whose
    // node message it is asked about below.
    const NodeMessageWatch watch(setup);
    DosboxResult result;
    try {
        result = DosboxRunner::run(setup, run);
    } catch (const DosboxSetupError& e) {
        // Without a copy the message already names the sysop's own tree and goes out as it is.
        failed(kSetupFailed, copy ? sysopsPaths(e.what(), copy->root(), tree) : std::string(e.what()));
    }
    // An image or setup TWDOS refused ran nothing: said first, before the report.
    const bool refused = result.finished && result.exitCode == kSetupFailed;
    if (refused) std::cerr << "tarnhost dosbox: TWDOS refused the setup: " << terminalSafe(result.failure) << "\n" << std::flush;
    // The raw view ends with ESC [ 0 m, so colours set by the caller's text do not run on into the
    // report. The word none matches neither branch and prints nothing.
    if (options.show == "screen") printScreen(result.output, setup);
    else if (options.show == "raw") std::cout << RawView::of(result.output) << "\x1b[0m\n";
    if (!options.traceMode.empty()) printCallLog("call log (TWDOS under DOSBox)", result.callLog, options.traceMode);
    const RunFacts facts = RunReport::fromDosLogs(result.callLog, result.menuLog, setup, result.keyboardBuffer,
                                                  watch.deliveredBytes().has_value());
    for (const std::string& line : RunReport::lines(setup, watch, facts)) std::cout << terminalSafe(line) << "\n";
    // Pushes the report out before a failure message goes to standard error, so the two appear in
    // order on one terminal.
    std::cout.flush();
    // Must come before the exit code test below, which would print a second message and end with
    // kRunFailed. The reason was already given above, so only the code is thrown.
    if (refused) throw CLI::RuntimeError(kSetupFailed);
    // A run that did not finish fails whatever its exit code says; the next line handles one that
    // finished with a code other than 0.
    if (!result.finished) failed(kRunFailed, "the run under DOS failed: " + result.failure);
    if (result.exitCode != 0) failed(kRunFailed, "the run under DOS failed: " + result.failure);
}

}  // namespace

void addDosboxCommand(CLI::App& app) {
    // CLI11 writes into these fields and calls the callback after this function has returned. The
    // callback's copy of the shared pointer keeps them alive until then.
    auto options = std::make_shared<DosboxCommandOptions>();
    CLI::App* cmd = app.add_subcommand(
        "dosbox", "Run the image under DOS: TWDOS.EXE loads and serves it in DOSBox over a BBS tree");
    cmd->add_option("--bbs", options->bbs,
                    "the BBS tree (with its tarnhost.toml); default: a copy of the bundled examples/bbs");
    cmd->add_option("--node", options->node, "the node the caller is on (default: the settings file's)")
        ->check(CLI::Range(1, 32767));
    cmd->add_option("--image", options->image, "the image to run (default: the built NODEMSG.EXE)");
    addKeysOption(*cmd, options->keys, "under DOS they go into the BIOS keyboard buffer (15 keys at most) before the run");
    // No auto here, as runDosbox has no branch that would choose between screen and raw.
    addShowOption(*cmd, options->show, ShowChoices::WithoutAuto);
    addTraceOption(*cmd, options->traceMode, "TWDOS's call log");
    cmd->add_flag("--copy", options->copy, "run on a temporary copy of the tree, leaving the tree as it was");
    cmd->add_option("--timeout", options->timeout, "seconds before a DOSBox that has not finished is stopped")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    cmd->callback([options] { runDosbox(*options); });
}

}  // namespace tarn
