#include "tools/tarnhost/RunCommand.h"

#include <CLI/CLI.hpp>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "host/core/caller/CallerTerminal.h"
#include "toolbase/Cp437.h"
#include "host/core/Guest.h"
#include "toolbase/RegularFile.h"
#include "toolbase/SignalCleanup.h"
#include "toolbase/TerminalSafe.h"
#include "host/session/Session.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/BundledTree.h"
#include "tools/tarnhost/CommonOptions.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/profile/ImageProfile.h"
#include "tools/tarnhost/KeyScript.h"
#include "tools/tarnhost/LimitOptions.h"
#include "tools/tarnhost/report/NodeMessageWatch.h"
#include "tools/tarnhost/PictureOptions.h"
#include "host/core/caller/RawView.h"
#include "tools/tarnhost/report/RunReport.h"
#include "tools/tarnhost/report/TraceSummary.h"

namespace tarn {

namespace {

constexpr int kSetupFailed = kExitBadInput;   // bad options, settings file, tree or image
constexpr int kRunFailed = kExitRunFailed;    // the run ended with a host fault

constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr const char* kBelowCallerScreen = "\x1b[25;1H\r\n";
// On a terminal taller than the caller's screen, its scrolling is held to the
// caller's 25 rows while the caller's bytes show (as the caller's own screen
// scrolls at its 25th row), and given back whole before the report.
constexpr const char* kCallerScrollRegion = "\x1b[1;25r";
constexpr const char* kWholeScrollRegion = "\x1b[r";
constexpr unsigned short kCallerColumns = 80;
constexpr unsigned short kCallerRows = 25;

enum class Show { Auto, Screen, Raw, None };

[[noreturn]] void setupFailed(const std::string& command, const std::string& message) {
    std::cerr << command << ": " << terminalSafe(message) << "\n";
    throw CLI::RuntimeError(kSetupFailed);
}

// The screen's lines without the blank ones at the bottom.
void printScreen(const std::vector<std::string>& screen) {
    std::size_t used = screen.size();
    while (used > 0 && screen[used - 1].empty()) --used;
    for (std::size_t i = 0; i < used; ++i) std::cout << screen[i] << "\n";
}


// The rows of the terminal on standard output, or 0 when it is none.
unsigned short terminalRows() {
    winsize size{};
    if (!isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

// This terminal made to look as the caller's did before the run: blank, with
// the cursor where the host's local screen had it, and scrolling at the
// caller's 25th row when the terminal has more.
std::string callerScreenStart(const BbsSetup& setup) {
    const std::string region = terminalRows() > kCallerRows ? kCallerScrollRegion : "";
    return region + std::string(kClearScreen) + CallerTerminal::gotoSequence(setup.host.cursorColumn, setup.host.cursorRow);
}

// Where the report starts: below the caller's 25 rows, the terminal's whole
// height scrolling again.
std::string belowCallerScreen() {
    const std::string region = terminalRows() > kCallerRows ? kWholeScrollRegion : "";
    return region + kBelowCallerScreen;
}

// The caller's screen is 80 x 25: on a smaller terminal it wraps and scrolls
// into something the caller never saw, so the sysop is told before the run.
// Said again after the report, since the caller's screen clears it away.
std::string smallTerminalWarning() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return {};
    if (size.ws_col >= kCallerColumns && size.ws_row >= kCallerRows) return {};
    return "tarnhost run: this terminal is " + std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) +
           ", smaller than the caller's 80 x 25 screen, which will not show as the caller sees it "
           "(make the window larger, or use --show screen)\n";
}

Show resolvedShow(const std::string& show) {
    if (show == "screen") return Show::Screen;
    if (show == "raw") return Show::Raw;
    if (show == "none") return Show::None;
    return isatty(STDOUT_FILENO) ? Show::Raw : Show::Screen;
}

// The tree's setup with the options applied; the tree is the bundled example
// when none is given.
BbsSetup loadSetup(const RunOptions& options, std::filesystem::path& tree) {
    tree = options.bbs;
    if (options.bbs.empty()) {
        std::optional<std::filesystem::path> found = BundledTree::sourceTree();
        if (!found) setupFailed(options.command, "cannot find the bundled example BBS tree (examples/bbs); give a tree with --bbs DIR");
        tree = *found;
    }
    BbsSetup setup;
    try {
        setup = BbsSettings::load(tree);
    } catch (const SettingsError& e) {
        setupFailed(options.command, e.what());
    }
    setup.host.keepCallLog = options.trace;
    setup.host.limits = options.limits;
    if (options.node) setup.nodeNumber = static_cast<std::int16_t>(*options.node);
    if (options.keys) {
        try {
            setup.host.keys = KeyScript::parse(*options.keys);
        } catch (const KeyScriptError& e) {
            setupFailed(options.command, e.what());
        }
    }
    return setup;
}

// A copy of the tree to run on; the bundled example's gets its built language files.
std::unique_ptr<TreeCopy> workingCopy(const RunOptions& options, const std::filesystem::path& tree, bool bundled) {
    std::optional<std::filesystem::path> language;
    if (bundled) language = BundledTree::builtLanguageDirectory();
    std::error_code ec;
    if (language && !std::filesystem::is_directory(*language, ec)) {
        std::cerr << options.command << ": the example's language files are not built (" << terminalSafe(*language)
                  << "); its prompts will show nothing\n";
        language.reset();
    }
    try {
        auto copy = std::make_unique<TreeCopy>(tree, language);
        for (const std::filesystem::path& p : copy->leftOut())
            std::cerr << options.command << ": not copied: " << terminalSafe(p) << " (a FIFO, device or socket; absent to DOS)\n";
        return copy;
    } catch (const std::runtime_error& e) {
        setupFailed(options.command, e.what());
    }
}

// The image's symbols for a profile: --elf, or NAME.elf beside the image.
std::filesystem::path symbolsPath(const RunOptions& options, const std::filesystem::path& image) {
    return options.elf.empty() ? ImageProfile::symbolsBeside(image) : std::filesystem::path(options.elf);
}

std::unique_ptr<ImageProfile> profileFor(const RunOptions& options, const std::filesystem::path& image) {
    const std::filesystem::path elf = symbolsPath(options, image);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(elf, ec))
        setupFailed(options.command, "no symbols for the profile at " + elf.string() + " (give the image's ELF file with --elf)");
    try {
        return std::make_unique<ImageProfile>(elf);
    } catch (const std::runtime_error& e) {
        setupFailed(options.command, "the profile's symbols: " + std::string(e.what()));
    }
}

// After the run: the call log when asked for, then what became of the node
// message files and the keyboard buffer.
void printReport(const RunResult& result, Build build, const RunOptions& options, const BbsSetup& setup,
                 const NodeMessageWatch& watch, const std::vector<std::uint16_t>& keysBefore, ImageProfile* profile) {
    if (options.trace)
        printCallLog(std::string("call log (") + (build == Build::Image ? "image" : "native") + ")", result.callLog,
                     options.traceMode);
    for (const std::string& line : RunReport::lines(setup, watch, RunReport::fromRun(result, keysBefore)))
        std::cout << terminalSafe(line) << "\n";
    if (profile != nullptr) {
        profile->count(result.figures.instructionsAt, result.callsByService);
        profile->print(std::cout, watch.deliveredBytes());
    }
    if (options.figures) {
        if (build == Build::Image) {
            std::cout << "image stack used: " << result.figures.stackHighWater << " bytes; image heap used: "
                      << result.figures.heapHighWater << " bytes\n";
        }
        std::cout << "host heap left allocated: " << result.hostHeapOutstanding << " bytes\n";
    }
    std::cout.flush();
}

}  // namespace

void runPlugin(const RunOptions& options) {
    if (options.profile && options.build != "image") setupFailed(options.command, "--profile counts the image's instructions: use --build image");
    std::filesystem::path tree;
    BbsSetup setup = loadSetup(options, tree);
    // The bundled example always runs on a copy, so the sources keep its message.
    const bool bundled = options.bbs.empty();
    std::unique_ptr<TreeCopy> copy;
    if (bundled || options.copy) {
        copy = workingCopy(options, tree, bundled);
        setup.host.driveC = copy->root();
    }

    const Build build = options.build == "native" ? Build::Native : Build::Image;
    PluginPaths paths = PluginPaths::product();
    if (!options.image.empty()) paths.image = options.image;
    PictureInputs inputs;
    inputs.files = {paths.image, paths.native, symbolsPath(options, paths.image)};
    inputs.trees = {tree};
    if (bundled) inputs.trees.push_back(BundledTree::builtLanguageDirectory());
    options.pictures.checkPlaces(inputs);
    std::error_code ec;
    const std::filesystem::path& plugin = build == Build::Image ? paths.image : paths.native;
    if (const std::string reason = notRegularReason(plugin, true); !reason.empty()) setupFailed(options.command, "the plug-in " + reason);
    if (!std::filesystem::is_regular_file(plugin, ec)) {
        setupFailed(options.command, "no plug-in at " + plugin.string() + " (build it first: scripts/build.sh)");
    }

    // Without a key script the caller types on this terminal, when there is one,
    // and then sees the raw output as it is sent rather than after the run.
    const Show show = resolvedShow(options.show);
    const bool interactive = !options.keys && Session::terminalKeysAvailable();
    const bool live = interactive && show == Show::Raw;
    if (interactive) setup.keyInput = KeyInput::Terminal;
    const std::string smallTerminal = live ? smallTerminalWarning() : std::string();
    std::cerr << smallTerminal;
    // Ended by a signal while the caller's scrolling holds: the terminal gets its own back.
    if (live && terminalRows() > kCallerRows) registerTerminalReset(STDOUT_FILENO, belowCallerScreen());
    const std::string start = callerScreenStart(setup);
    // The raw view passes only the codes a DOS caller's terminal knows.
    const auto view = std::make_shared<RawView>();
    if (live) {
        setup.host.onOutput = [start, view, started = false](std::string_view bytes) mutable {
            if (!started) std::cout << start;
            started = true;
            std::cout << view->feed(bytes);
            std::cout.flush();
        };
    }

    // The symbols are read before the run, so that a bad file fails at once.
    std::unique_ptr<ImageProfile> profile;
    if (options.profile) {
        profile = profileFor(options, paths.image);
        setup.countInstructions = true;
    }
    const NodeMessageWatch watch(setup);
    const std::vector<std::uint16_t> keysBefore = setup.host.keyboardBuffer;
    const RunResult result = Session::runOnce(setup, build, paths);
    // An image that could not be loaded ran nothing: said first, before the report.
    if (result.pluginRefused) {
        std::cerr << options.command << ": the run failed: " << terminalSafe(result.failure) << "\n";
        std::cerr.flush();
    }

    switch (show) {
        case Show::Screen: printScreen(result.screen); break;
        case Show::Raw:
            if (result.transcript.empty()) break;
            if (live) std::cout << view->finish();
            else std::cout << start << RawView::of(result.transcript);
            std::cout << kResetAttributes;
            // On a terminal the caller's screen fills its top 25 rows: the
            // report starts below them, wherever the caller's cursor was left.
            std::cout << (isatty(STDOUT_FILENO) ? belowCallerScreen() : std::string("\n"));
            std::cout.flush();
            unregisterTerminalReset();
            break;
        case Show::None:
        case Show::Auto: break;
    }
    printReport(result, build, options, setup, watch, keysBefore, profile.get());
    std::cout.flush();
    std::cerr << smallTerminal;
    options.pictures.write(result);
    if (result.pluginRefused) throw CLI::RuntimeError(kSetupFailed);
    if (!result.ok) {
        std::cerr << options.command << ": the run failed: " << terminalSafe(result.failure) << "\n";
        throw CLI::RuntimeError(kRunFailed);
    }
}

void addRunTreeOptions(CLI::App& cmd, RunOptions& options) {
    cmd.add_option("--bbs", options.bbs,
                   "the BBS tree (with its tarnhost.toml); default: a copy of the bundled examples/bbs");
    cmd.add_option("--node", options.node, "the node the caller is on (default: the settings file's)")
        ->check(CLI::Range(1, 32767));
    cmd.add_option("--image", options.image, "the image the image build runs (default: the built NODEMSG.EXE)");
    addKeysOption(cmd, options.keys, kKeysFromTheTerminal);
    cmd.add_option("--elf", options.elf, "the image's symbols for --profile (default: NAME.elf beside the image)");
    cmd.add_flag("--copy", options.copy, "run on a temporary copy of the tree, leaving the tree as it was");
    addLimitOptions(cmd, options.limits);
}

void printCallLog(const std::string& heading, const std::vector<std::string>& callLog, const std::string& mode) {
    const bool all = mode == "all";
    std::cout << "--- " << heading << (all ? "" : ", summed up; --trace=all for every call") << " ---\n";
    for (const std::string& line : all ? callLog : TraceSummary::of(callLog)) std::cout << terminalSafe(line) << "\n";
    std::cout << "---\n";
}

void addRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand(
        "run", "Run the plug-in for the caller on a BBS tree and show what the caller sees");
    addRunTreeOptions(*cmd, *options);
    addBuildOption(*cmd, options->build);
    addTraceOption(*cmd, options->traceMode, "the call log");
    cmd->add_flag("--figures", options->figures,
                  "print the image's stack and heap high-water marks and the host heap left allocated");
    addShowOption(*cmd, options->show);
    options->pictures.addTo(*cmd);
    cmd->add_flag("--profile", options->profile,
                  "afterwards, the image's instructions by function, its host calls by service and the "
                  "figures per byte of the node message shown");
    cmd->callback([options] {
        options->trace = !options->traceMode.empty();
        runPlugin(*options);
    });
}

}  // namespace tarn
