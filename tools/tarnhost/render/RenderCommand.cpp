#include "tools/tarnhost/render/RenderCommand.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "toolbase/Cp437.h"
#include "toolbase/TerminalSafe.h"
#include "host/session/Session.h"
#include "tools/tarnhost/CommonOptions.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/InputFile.h"
#include "tools/tarnhost/LimitOptions.h"
#include "tools/tarnhost/PictureOptions.h"
#include "host/core/caller/RawView.h"
#include "tools/tarnhost/profile/ImageProfile.h"
#include "tools/tarnhost/render/RenderOperations.h"
#include "tools/tarnhost/RunCommand.h"
#include "tools/tarnhost/ScratchDirectory.h"

namespace tarn {

namespace {

constexpr int kSetupFailed = kExitBadInput;   // bad options, unreadable file, plug-in not built
constexpr int kRunFailed = kExitRunFailed;    // the run ended with a host fault

// The probe plug-in's render job: the file C:\RENDER.DAT through the job's chain.
constexpr std::int16_t kProbeRenderJob = 2;
constexpr std::int16_t kRenderThroughChain = 0;
constexpr std::int16_t kRenderAsDisplayFile = 2;   // showTextFile: fgetc, control codes, the chain
const char kRenderFile[] = "RENDER.DAT";

constexpr std::string_view kResetAttributes = "\x1b[0m";

using Show = RenderShow;

[[noreturn]] void fail(const RenderOptions& options, int code, const std::string& message) {
    std::cerr << options.command << ": " << terminalSafe(message) << "\n";
    throw CLI::RuntimeError(code);
}

void printScreen(const std::vector<std::string>& screen) {
    std::size_t used = screen.size();
    while (used > 0 && screen[used - 1].empty()) --used;
    for (std::size_t i = 0; i < used; ++i) std::cout << screen[i] << "\n";
}

// The probe image's symbols for a profile: --elf, or the ELF file beside it.
std::filesystem::path symbolsPath(const RenderOptions& options, const PluginPaths& paths) {
    return options.elf.empty() ? ImageProfile::symbolsBeside(paths.image) : std::filesystem::path(options.elf);
}

void showRender(const std::string& bytes, const RenderOptions& options) {
    const Build build = options.build == "image" || (options.build.empty() && options.profile) ? Build::Image
                                                                                                : Build::Native;
    if (options.profile && build != Build::Image) fail(options, kSetupFailed, "--profile counts the image's instructions: use --build image");
    const PluginPaths paths = PluginPaths::probe();
    const std::filesystem::path& plugin = build == Build::Image ? paths.image : paths.native;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(plugin, ec))
        fail(options, kSetupFailed, "no render plug-in at " + plugin.string() + " (build it first: scripts/build.sh)");
    // The symbols are read before the run, so that a bad file fails at once.
    std::unique_ptr<ImageProfile> profile;
    if (options.profile) {
        const std::filesystem::path elf = symbolsPath(options, paths);
        if (!std::filesystem::is_regular_file(elf, ec))
            fail(options, kSetupFailed, "no symbols for the profile at " + elf.string() + " (give the image's ELF file with --elf)");
        try {
            profile = std::make_unique<ImageProfile>(elf);
        } catch (const std::runtime_error& e) {
            fail(options, kSetupFailed, std::string("the profile's symbols: ") + e.what());
        }
    }

    ScratchDirectory drive("tarnhost-render");
    {
        std::ofstream out(drive.root() / kRenderFile, std::ios::binary);
        out << bytes;
    }
    BbsSetup setup;
    setup.host.driveC = drive.root();
    setup.host.keepCallLog = options.trace;
    setup.host.limits = options.limits;
    setup.countInstructions = options.profile;
    for (unsigned i = 0; i < options.enterKeys; ++i) setup.host.keys.push_back({'\r', 0});
    const RunResult result = Session::runOnce(setup, build, paths, kProbeRenderJob,
                                              options.display ? kRenderAsDisplayFile : kRenderThroughChain);

    Show show = options.show;
    if (show == Show::Auto) show = isatty(STDOUT_FILENO) ? Show::Raw : Show::Screen;
    if (show == Show::Screen) printScreen(result.screen);
    if (show == Show::Raw) std::cout << RawView::of(result.transcript) << kResetAttributes << "\n";
    if (options.trace) {
        // Without malloc and free: the image keeps its heap to itself, so only
        // these lines are the same for both builds.
        for (const std::string& line : CallLog::withoutHeapCalls(result.callLog)) std::cout << line << "\n";
    }
    if (profile) {
        profile->count(result.figures.instructionsAt, result.callsByService);
        profile->print(std::cout, bytes.size());
    }
    std::cout.flush();
    options.pictures.write(result);
    if (!result.ok) fail(options, result.pluginRefused ? kSetupFailed : kRunFailed, "the render failed: " + result.failure);
}

}  // namespace

void renderFile(const RenderOptions& options) {
    if (options.ops && options.pictures.request().any())
        fail(options, kSetupFailed, "--ops lists operations and draws no screen; leave out --png and --png-session");
    const PluginPaths paths = PluginPaths::probe();
    PictureInputs inputs;
    inputs.files = {options.file, paths.image, paths.native, symbolsPath(options, paths)};
    options.pictures.checkPlaces(inputs);
    const std::string bytes = readInputFile(options.command, options.file);
    if (options.ops) {
        if (options.build == "image" || options.profile || options.display)
            fail(options, kSetupFailed, "--ops runs on the native build only, through the chain alone");
        const OperationTrace trace = traceOperations(bytes);
        for (const std::string& line : trace.operations) std::cout << line << "\n";
        if (!trace.failure.empty()) fail(options, kRunFailed, "the render failed: " + trace.failure);
        std::cout << trace.state << "\n";
        std::cout.flush();
        return;
    }
    showRender(bytes, options);
}

void addRenderCommand(CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand(
        "render", "Write a file through the node message job's output chain (ANSI, AVATAR and backslash codes) "
                  "and show the caller's screen");
    cmd->add_option("FILE", options->file, "the file whose bytes are written")->required();
    cmd->add_flag("--ops", options->ops,
                  "print every screen operation the chain makes, one a line, then the final screen state "
                  "(native build, in this process)");
    addBuildOption(*cmd, options->build, "which build of the engine runs (default: native; image with --profile)");
    cmd->add_flag("--trace", options->trace,
                  "print the host calls of the render after the screen, without malloc and free "
                  "(the same for both builds)");
    const std::map<std::string, Show> shows = {
        {"auto", Show::Auto}, {"screen", Show::Screen}, {"raw", Show::Raw}, {"none", Show::None}};
    // The same option, and the same words, as run's.
    auto showName = std::make_shared<std::string>("auto");
    addShowOption(*cmd, *showName);
    cmd->parse_complete_callback([options, showName, shows] { options->show = shows.at(*showName); });
    options->pictures.addTo(*cmd);
    cmd->add_flag("--display", options->display,
                  "show the file as the plug-in shows a display file (read a character at a time, its control "
                  "codes acted on), not byte by byte through the chain alone");
    cmd->add_flag("--profile", options->profile,
                  "afterwards, the image's instructions by function, its host calls by service and the figures "
                  "per byte of the file (image build)");
    cmd->add_option("--elf", options->elf, "the render image's symbols for --profile (default: beside PROBE.EXE)");
    addLimitOptions(*cmd, options->limits);
    cmd->callback([options] { renderFile(*options); });
}

}  // namespace tarn
