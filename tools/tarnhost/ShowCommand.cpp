// tarnhost show FILE: a display file as a caller would see it, shown by the
// plug-in's display code (the variant the caller's terminal takes, its control
// codes, page pausing with the more prompt, the stop, pause and hot keys), on
// either build. The file and its sibling variants (the same name with .AVP,
// .AVT, .ANS or .ASC) are copied into a scratch drive; the prompts come from a
// language file (by default the bundled example's).
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "toolbase/Cp437.h"
#include "host/core/dos/DosFileSystem.h"
#include "toolbase/LanguageFileKind.h"
#include "toolbase/RegularFile.h"
#include "toolbase/TerminalSafe.h"
#include "host/session/Session.h"
#include "runtime/HostData.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/BundledTree.h"
#include "tools/tarnhost/KeyScript.h"
#include "tools/tarnhost/CommonOptions.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/PictureOptions.h"
#include "tools/tarnhost/ScratchDirectory.h"
#include "host/core/caller/RawView.h"
#include "tools/tarnhost/RunCommand.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

constexpr int kSetupFailed = kExitBadInput;   // bad options, a file that cannot be read, plug-in not built
constexpr int kRunFailed = kExitRunFailed;    // the run ended with a host fault

// The probe plug-in's display job: showDisplayFile of PROBE_FILE in host
// directory 3, its result reported as menu function 900.
constexpr std::int16_t kProbePromptsJob = 6;
constexpr std::int16_t kProbeDisplayFile = 6;
constexpr std::int16_t kReportFunction = 900;

// Display files are small; a bound on what is copied for anything else.
constexpr std::size_t kDisplayFileCap = 256 * 1024;
constexpr std::size_t kLanguageFileCap = 16 * 1024 * 1024;

constexpr const char* kVariants[] = {"AVP", "AVT", "ANS", "ASC"};
constexpr const char* kShownName = "SHOW";
constexpr const char* kDisplayDirectory = "SHOW";
constexpr const char* kLanguageDirectory = "LANG";
constexpr const char* kLanguageName = "ENGLISH";
constexpr int kDisplayFileDirectory = 3;   // the host directory prompts name display files in

using host::USER_ANSI;
using host::USER_AVATAR;
using host::USER_AVATAR_PLUS;
using host::USER_PAUSE;

constexpr std::string_view kResetAttributes = "\x1b[0m";

struct ShowOptions {
    std::string file;
    std::string build = "image";
    bool ansi = false;
    bool avatar = false;
    bool avatarPlus = false;
    bool pause = false;
    std::uint16_t screenLength = 24;
    std::optional<std::string> keys;
    std::size_t keysAfter = 0;
    std::optional<std::string> hotKeys;
    std::string language;
    std::string show = "auto";
    bool trace = false;
    PictureOptions pictures{"tarnhost show"};
    std::string bbs;                          // the tree whose settings the caller comes from
    std::optional<std::uint16_t> treeFlags;   // the tree's user flags, when no flag option is given
    bool noLanguage = false;                  // the tree's caller has no language file
};

[[noreturn]] void fail(int code, const std::string& message) {
    std::cerr << "tarnhost show: " << terminalSafe(message) << "\n";
    throw CLI::RuntimeError(code);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The variant a file's extension names, or nothing.
std::optional<std::string> variantOf(const fs::path& file) {
    const std::string extension = upper(file.extension().string());
    for (const char* v : kVariants)
        if (extension == std::string(".") + v) return std::string(v);
    return std::nullopt;
}

std::string readOrFail(const fs::path& path, std::size_t cap, const std::string& what) {
    FileContents contents = readRegularFile(path, cap);
    if (contents.problem == FileProblem::None) return std::move(contents.bytes);
    if (contents.problem == FileProblem::TooLarge)
        fail(kSetupFailed, what + " " + path.string() + " is larger than " + std::to_string(cap / 1024) + " KiB");
    fail(kSetupFailed, contents.message);
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(kSetupFailed, "cannot write the scratch copy " + path.string());
}

// The file as the variant its extension names (.ASC for any other), and each
// sibling of the same name beside it with another variant's extension: the
// variant each would be.
//
// A name with no variant's extension that is no file itself (DIR/NEWS, as an
// @aNEWS@ command names it) is the base name: its variants are the files of
// that name with the variants' extensions, and the caller's terminal picks one
// as the plug-in does.
std::map<std::string, fs::path> findVariants(const fs::path& file) {
    std::map<std::string, fs::path> variants;
    std::error_code missing;
    const bool baseName = !variantOf(file) && !fs::exists(fs::symlink_status(file, missing));
    if (!baseName) variants[variantOf(file).value_or("ASC")] = file;
    const std::string stem = upper((baseName ? file.filename() : file.stem()).string());
    std::error_code ec;
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        const fs::path& sibling = entry.path();
        const std::optional<std::string> variant = variantOf(sibling);
        if (!variant || variants.count(*variant) != 0 || upper(sibling.stem().string()) != stem) continue;
        variants[*variant] = sibling;
    }
    if (baseName && variants.empty())
        fail(kSetupFailed, terminalSafe(file) + ": no such file, and none of " + terminalSafe(file.filename()) +
                               ".AVP, .AVT, .ANS or .ASC beside it");
    return variants;
}

// The variants into the scratch drive's C:\SHOW. The file itself must be a
// regular file within the cap; a sibling that is not is no variant and is left
// out. Returns which variant each copy came from.
std::map<std::string, fs::path> placeVariants(const fs::path& file, std::map<std::string, fs::path> variants,
                                              const fs::path& directory) {
    for (auto it = variants.begin(); it != variants.end();) {
        const bool given = it->second == file;
        FileContents contents = readRegularFile(it->second, kDisplayFileCap);
        if (contents.problem != FileProblem::None && given) {
            if (contents.problem == FileProblem::TooLarge)
                fail(kSetupFailed, file.string() + ": larger than a display file's " +
                                       std::to_string(kDisplayFileCap / 1024) + " KiB");
            fail(kSetupFailed, contents.message);
        }
        if (contents.problem != FileProblem::None) {
            it = variants.erase(it);
            continue;
        }
        writeFile(directory / (std::string(kShownName) + "." + it->first), contents.bytes);
        ++it;
    }
    return variants;
}

// The caller's language file: --language, or the bundled example's.
fs::path languageFile(const ShowOptions& options) {
    if (!options.language.empty()) return options.language;
    return BundledTree::builtLanguageDirectory() / (std::string(kLanguageName) + ".TWL");
}

fs::path indexBeside(fs::path language) { return language.replace_extension(".TLI"); }

// The caller's language file (and its index, when there is one beside it) into C:\LANG.
void placeLanguage(const ShowOptions& options, const fs::path& directory) {
    if (options.noLanguage) return;
    const fs::path language = languageFile(options);
    if (options.language.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(language, ec)) {
            std::cerr << "tarnhost show: no language file (the example's is not built: " << terminalSafe(language)
                      << "); the more prompt will show nothing\n";
            return;
        }
    }
    const std::string bytes = readOrFail(language, kLanguageFileCap, "the language file");
    if (std::optional<std::string> notOne = notALanguageFile(bytes, language.string()))
        fail(kSetupFailed, "--language " + language.string() + ": " + *notOne);
    if (bytes.size() < kLanguageFileHeaderLength)
        fail(kSetupFailed, "--language " + language.string() + ": " + std::to_string(bytes.size()) +
                               " bytes, shorter than a language file's header of " +
                               std::to_string(kLanguageFileHeaderLength));
    writeFile(directory / (std::string(kLanguageName) + ".TWL"), bytes);
    FileContents contents = readRegularFile(indexBeside(language), kLanguageFileCap);
    if (contents.problem == FileProblem::None)
        writeFile(directory / (std::string(kLanguageName) + ".TLI"), contents.bytes);
}

std::string resultName(int result) {
    switch (result) {
        case 0: return "DisplayDone (0)";
        case 1: return "DisplayStopped (1)";
        case 2: return "DisplayNotOpened (2)";
        default: break;
    }
    std::string key = result >= 0x20 && result < 0x7F ? std::string(1, static_cast<char>(result)) : "?";
    return "hot key '" + key + "' (" + std::to_string(result) + ")";
}

// The variant the display opened (or tried to): the first C:\SHOW\SHOW.xxx
// it asked fopen for.
std::optional<std::string> openedVariant(const RunResult& result) {
    const std::string prefix = "C:\\" + std::string(kDisplayDirectory) + "\\" + kShownName + ".";
    for (const std::string& path : result.fopenPaths)
        if (upper(path).rfind(prefix, 0) == 0) return upper(path.substr(prefix.size(), 3));
    return std::nullopt;
}

void printScreen(const std::vector<std::string>& screen) {
    std::size_t used = screen.size();
    while (used > 0 && screen[used - 1].empty()) --used;
    for (std::size_t i = 0; i < used; ++i) std::cout << screen[i] << "\n";
}

// The caller as a tree's settings describe them: its language file, its
// display file directory for a bare name, its screen length and terminal
// flags; each option given on the command line wins over the tree's.
ShowOptions withTree(ShowOptions options, bool flagsGiven, bool screenLengthGiven) {
    BbsSetup tree;
    try {
        tree = BbsSettings::load(options.bbs);
    } catch (const SettingsError& e) {
        fail(kSetupFailed, e.what());
    }
    const DosFileSystem drive(tree.host.driveC);
    if (!flagsGiven) options.treeFlags = tree.userFlags;
    if (!screenLengthGiven) options.screenLength = tree.screenLength;
    if (options.language.empty()) {
        const std::string dosPath = tree.systemDirectory + "\\" + tree.languageName + ".TWL";
        const DosFileSystem::Lookup found = drive.find(dosPath);
        if (found.error == kDosOk && !found.isDirectory) {
            options.language = found.host.string();
        } else {
            // As for such a caller on the host: the more prompt shows nothing.
            std::cerr << "tarnhost show: the tree's language file " << terminalSafe(dosPath)
                      << " is not there, so the more prompt shows nothing (give one with --language)\n";
            options.noLanguage = true;
        }
    }
    // A bare name is looked for in the tree's display file directory, as @aNAME@ is.
    const fs::path given = options.file;
    std::error_code ec;
    const auto directory = tree.configDirectories.find(static_cast<std::uint16_t>(BbsSettings::configOffsetOf(kDisplayFileDirectory)));
    if (!given.has_parent_path() && !fs::exists(fs::symlink_status(given, ec)) && directory != tree.configDirectories.end()) {
        const DosFileSystem::Lookup found = drive.find(directory->second);
        if (found.error == kDosOk && found.isDirectory) options.file = (found.host / given).string();
    }
    return options;
}

void show(const ShowOptions& options) {
    const Build build = options.build == "native" ? Build::Native : Build::Image;
    const PluginPaths paths = PluginPaths::probe();
    const std::map<std::string, fs::path> variants = findVariants(options.file);
    PictureInputs inputs;
    inputs.files = {paths.image, paths.native, languageFile(options), indexBeside(languageFile(options))};
    for (const auto& [variant, path] : variants) inputs.files.push_back(path);
    options.pictures.checkPlaces(inputs);
    const fs::path& plugin = build == Build::Image ? paths.image : paths.native;
    std::error_code ec;
    if (!fs::is_regular_file(plugin, ec))
        fail(kSetupFailed, "no display plug-in at " + plugin.string() + " (build it first: scripts/build.sh)");

    BbsSetup setup;
    if (options.keys) {
        try {
            setup.host.keys = KeyScript::parse(*options.keys);
        } catch (const KeyScriptError& e) {
            fail(kSetupFailed, e.what());
        }
        for (KeyPress& key : setup.host.keys) key.afterOutputBytes = options.keysAfter;
    }
    const ScratchDirectory drive("tarnhost-show");
    fs::create_directories(drive.root() / kDisplayDirectory);
    fs::create_directories(drive.root() / kLanguageDirectory);
    const std::map<std::string, fs::path> placed = placeVariants(options.file, variants, drive.root() / kDisplayDirectory);
    placeLanguage(options, drive.root() / kLanguageDirectory);

    setup.host.driveC = drive.root();
    setup.systemDirectory = std::string("C:\\") + kLanguageDirectory + "\\";
    setup.languageName = kLanguageName;
    setup.configDirectories[static_cast<std::uint16_t>(BbsSettings::configOffsetOf(kDisplayFileDirectory))] =
        std::string("C:\\") + kDisplayDirectory;
    setup.screenLength = options.screenLength;
    setup.userFlags = options.treeFlags.value_or(
        static_cast<std::uint16_t>((options.ansi ? USER_ANSI : 0) | (options.pause ? USER_PAUSE : 0) |
                                   (options.avatar ? USER_AVATAR : 0) | (options.avatarPlus ? USER_AVATAR_PLUS : 0)));
    setup.host.environment["PROBE_FILE"] = kShownName;
    if (options.hotKeys) setup.host.environment["PROBE_HOTKEYS"] = *options.hotKeys;
    // Without keys the caller types on this terminal, when there is one.
    if (!options.keys && Session::terminalKeysAvailable()) setup.keyInput = KeyInput::Terminal;
    setup.host.keepCallLog = options.trace;
    const RunResult result = Session::runOnce(setup, build, paths, kProbePromptsJob, kProbeDisplayFile);

    std::string showMode = options.show;
    if (showMode == "auto") showMode = isatty(STDOUT_FILENO) ? "raw" : "screen";
    if (showMode == "screen") printScreen(result.screen);
    if (showMode == "raw" && !result.transcript.empty())
        std::cout << RawView::of(result.transcript) << kResetAttributes << "\n";
    if (options.trace)
        for (const std::string& line : CallLog::withoutHeapCalls(result.callLog)) std::cout << line << "\n";
    const std::optional<std::string> variant = openedVariant(result);
    if (variant && placed.count(*variant) != 0)
        std::cout << "variant shown: ." << *variant << " (" << terminalSafe(placed.at(*variant)) << ")\n";
    else if (variant)
        std::cout << "variant shown: ." << *variant << " (not there)\n";
    for (const MenuCall& call : result.menuCalls)
        if (call.number == kReportFunction) std::cout << "display result: " << resultName(std::stoi(call.text)) << "\n";
    std::cout.flush();
    options.pictures.write(result);
    if (!result.ok) fail(result.pluginRefused ? kSetupFailed : kRunFailed, "the display failed: " + result.failure);
}

}  // namespace

void addShowCommand(CLI::App& app) {
    auto options = std::make_shared<ShowOptions>();
    CLI::App* cmd = app.add_subcommand(
        "show", "Show a display file as a caller with the given terminal would see it: the variant the terminal "
                "takes, page pausing with the more prompt, the stop, pause and hot keys");
    cmd->add_option("FILE", options->file,
                    "the display file; its siblings of the same name with .AVP, .AVT, .ANS or .ASC are the other "
                    "variants")
        ->required();
    addBuildOption(*cmd, options->build);
    cmd->add_flag("--ansi", options->ansi, "the caller's terminal takes ANSI (.ANS)");
    cmd->add_flag("--avatar", options->avatar, "the caller's terminal takes AVATAR/0 (.AVT, then .ANS)");
    cmd->add_flag("--avatar-plus", options->avatarPlus, "the caller's terminal takes AVATAR/0+ (.AVP, .AVT, then .ANS)");
    cmd->add_flag("--pause", options->pause, "page pausing: the more prompt after each screenful");
    cmd->add_option("--screen-length", options->screenLength, "the caller's screen length in lines")
        ->check(CLI::Range(0, 0xFFFF))
        ->capture_default_str();
    addKeysOption(*cmd, options->keys, kKeysFromTheTerminal);
    cmd->add_option("--keys-after", options->keysAfter,
                    "the keys arrive only once this many bytes have been sent to the caller (the display looks at "
                    "the keyboard every 2400 characters)");
    cmd->add_option("--hot-keys", options->hotKeys, "keys that end the display with their code");
    cmd->add_option("--language", options->language,
                    "the caller's language file (.TWL, with its .TLI beside it) for the more prompt "
                    "(default: the bundled example's)");
    addShowOption(*cmd, options->show);
    cmd->add_flag("--trace", options->trace, "print the host calls, without malloc and free");
    options->pictures.addTo(*cmd);
    cmd->add_option("--bbs", options->bbs,
                    "take the caller from this tree's tarnhost.toml: its language file, screen length and terminal "
                    "flags (the options above win), and a bare FILE from its display file directory");
    cmd->callback([options, cmd] {
        if (options->bbs.empty()) return show(*options);
        const bool flagsGiven = cmd->count("--ansi") + cmd->count("--avatar") + cmd->count("--avatar-plus") +
                                    cmd->count("--pause") > 0;
        show(withTree(*options, flagsGiven, cmd->count("--screen-length") > 0));
    });
}

}  // namespace tarn
