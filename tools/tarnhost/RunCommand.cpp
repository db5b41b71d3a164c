#include "tools/tarnhost/RunCommand.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Cp437.h"
#include "host/core/Guest.h"
#include "host/session/Session.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/BundledTree.h"
#include "tools/tarnhost/KeyScript.h"
#include "tools/tarnhost/NodeMessageWatch.h"

namespace tarn {

namespace {

// Exit codes of tarnhost run besides 0.
constexpr int kSetupFailed = 2;   // bad options, settings file or tree
constexpr int kRunFailed = 3;     // the run ended with a host fault

constexpr std::string_view kResetAttributes = "\x1b[0m";

enum class Show { Auto, Screen, Raw, None };

struct RunOptions {
    std::string bbs;
    std::optional<int> node;
    std::string build = "image";
    std::string image;
    std::optional<std::string> keys;
    bool trace = false;
    std::string show = "auto";
    bool copy = false;
};

[[noreturn]] void setupFailed(const std::string& message) {
    std::cerr << "tarnhost run: " << message << "\n";
    throw CLI::RuntimeError(kSetupFailed);
}

// The screen's lines without the blank ones at the bottom.
void printScreen(const std::vector<std::string>& screen) {
    std::size_t used = screen.size();
    while (used > 0 && screen[used - 1].empty()) --used;
    for (std::size_t i = 0; i < used; ++i) std::cout << screen[i] << "\n";
}

// The bytes the caller was sent, as a UTF-8 terminal shows PC text.
void printRaw(const std::string& transcript) {
    std::cout << Cp437::toUtf8(transcript, Cp437::Controls::Plain) << kResetAttributes << "\n";
}

Show resolvedShow(const std::string& show) {
    if (show == "screen") return Show::Screen;
    if (show == "raw") return Show::Raw;
    if (show == "none") return Show::None;
    return isatty(STDOUT_FILENO) ? Show::Raw : Show::Screen;
}

void run(const RunOptions& options) {
    std::filesystem::path tree = options.bbs;
    const bool bundled = options.bbs.empty();
    if (bundled) {
        std::optional<std::filesystem::path> found = BundledTree::sourceTree();
        if (!found) setupFailed("cannot find the bundled example BBS tree (examples/bbs); give a tree with --bbs DIR");
        tree = *found;
    }

    BbsSetup setup;
    try {
        setup = BbsSettings::load(tree);
    } catch (const SettingsError& e) {
        setupFailed(e.what());
    }
    if (options.node) setup.nodeNumber = static_cast<std::int16_t>(*options.node);
    if (options.keys) {
        try {
            setup.keys = KeyScript::parse(*options.keys);
        } catch (const KeyScriptError& e) {
            setupFailed(e.what());
        }
    }

    // The bundled example runs on a copy, so the sources never lose its message.
    std::unique_ptr<TreeCopy> copy;
    if (bundled || options.copy) {
        std::optional<std::filesystem::path> language;
        if (bundled) language = BundledTree::builtLanguageDirectory();
        std::error_code ec;
        if (language && !std::filesystem::is_directory(*language, ec)) {
            std::cerr << "tarnhost run: the example's language files are not built (" << language->string()
                      << "); its prompts will show nothing\n";
            language.reset();
        }
        try {
            copy = std::make_unique<TreeCopy>(tree, language);
        } catch (const std::runtime_error& e) {
            setupFailed(e.what());
        }
        setup.driveC = copy->root();
    }

    const Build build = options.build == "native" ? Build::Native : Build::Image;
    PluginPaths paths = PluginPaths::product();
    if (!options.image.empty()) paths.image = options.image;
    std::error_code ec;
    const std::filesystem::path& plugin = build == Build::Image ? paths.image : paths.native;
    if (!std::filesystem::is_regular_file(plugin, ec)) {
        setupFailed("no plug-in at " + plugin.string() + " (build it first: scripts/build.sh)");
    }

    // Without a key script the caller types on this terminal, when there is one,
    // and then sees the raw output as it is sent rather than after the run.
    const Show show = resolvedShow(options.show);
    const bool interactive = !options.keys && Session::terminalKeysAvailable();
    const bool live = interactive && show == Show::Raw;
    if (interactive) setup.keyInput = KeyInput::Terminal;
    if (live) {
        setup.onOutput = [](std::string_view bytes) {
            std::cout << Cp437::toUtf8(bytes, Cp437::Controls::Plain);
            std::cout.flush();
        };
    }

    const NodeMessageWatch watch(setup);
    const std::vector<std::uint16_t> keysBefore = setup.keyboardBuffer;
    RunResult result = Session::runOnce(setup, build, paths);

    switch (show) {
        case Show::Screen: printScreen(result.screen); break;
        case Show::Raw:
            if (live) {
                std::cout << kResetAttributes << "\n";
            } else {
                printRaw(result.transcript);
            }
            break;
        case Show::None:
        case Show::Auto: break;
    }
    if (options.trace) {
        std::cout << "--- call log (" << (build == Build::Image ? "image" : "native") << ") ---\n";
        for (const std::string& line : result.callLog) std::cout << line << "\n";
        std::cout << "---\n";
    }
    for (const std::string& line : watch.afterRun()) std::cout << line << "\n";
    std::cout << "keyboard buffer: " << NodeMessageWatch::describeKeys(result.keyboardBuffer);
    if (!keysBefore.empty()) std::cout << " (before the run: " << NodeMessageWatch::describeKeys(keysBefore) << ")";
    std::cout << "\n";
    std::cout.flush();
    if (!result.ok) {
        std::cerr << "tarnhost run: the run failed: " << result.failure << "\n";
        throw CLI::RuntimeError(kRunFailed);
    }
}

}  // namespace

void addRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand(
        "run", "Run the plug-in for the caller on a BBS tree and show what the caller sees");
    cmd->add_option("--bbs", options->bbs,
                    "the BBS tree (with its tarnhost.toml); default: a copy of the bundled examples/bbs");
    cmd->add_option("--node", options->node, "the node the caller is on (default: the settings file's)")
        ->check(CLI::Range(1, 32767));
    cmd->add_option("--build", options->build, "which build of the plug-in runs")
        ->check(CLI::IsMember({"image", "native"}))
        ->capture_default_str();
    cmd->add_option("--image", options->image, "the image to run (default: the built NODEMSG.EXE)");
    cmd->add_option("--keys", options->keys,
                    "the keys the caller types, e.g. 'y\\r' (escapes \\r \\e \\t \\b \\\\ \\xNN); without it the "
                    "caller types on this terminal, when standard input is one");
    cmd->add_flag("--trace", options->trace, "print the call log, one decoded host service call a line");
    cmd->add_option("--show", options->show,
                    "screen: the caller's 80x25 screen as text; raw: the bytes sent, for a real terminal "
                    "(CP437 as UTF-8); none; auto: raw on a terminal, else screen")
        ->check(CLI::IsMember({"auto", "screen", "raw", "none"}))
        ->capture_default_str();
    cmd->add_flag("--copy", options->copy, "run on a temporary copy of the tree, leaving the tree as it was");
    cmd->callback([options] { run(*options); });
}

}  // namespace tarn
