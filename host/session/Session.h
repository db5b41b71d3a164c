// The session API: set up a BBS, run the plug-in on either build, read what the
// caller saw and what the plug-in did. Tests, tarnhost and the benchmarks use it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/HostCore.h"
#include "host/core/caller/ScreenCell.h"
#include "host/core/Binding.h"

namespace tarn {

enum class Build { Native, Image };

// Where the caller's keys come from.
enum class KeyInput {
    Script,     // BbsSetup::host.keys
    Terminal,   // typed on this process's standard input in raw mode, when it is a terminal (else the script)
};

// A BBS as one load of the plug-in sees it: the host core's own setup (drive C:,
// environment, the caller's keys, failure injection, limits) and what the host
// hands over besides (node, user and configuration records, host directories).
struct BbsSetup {
    // host.environment e.g. DOROZ=C:\BBS\DOROZ. Failure injection is counted per
    // load from 1: the n-th allocation of the plug-in (operator new) fails,
    // natively as the host's malloc returns null, in the image as its own heap
    // does (a plug-in that called the host's malloc directly would have those
    // calls counted apart in the image; the product never does).
    HostSetup host;
    std::int16_t nodeNumber = 1;
    std::int16_t nodeCount = 0;                      // the board's nodes, 1 to N; 0 when not given
    std::string languageName;                        // user record +0x227
    std::uint16_t screenLength = 24;                 // user record +0x232
    std::uint16_t userFlags = 0;                     // user record +0x260
    std::string systemDirectory;                     // host directory 0 (data block +0x38)
    std::string directory7;                          // host directory 7 (data block +0x34)
    std::map<std::uint16_t, std::string> configDirectories;  // config record offset -> directory
    KeyInput keyInput = KeyInput::Script;
    // When set, the caller's keys come from the source it makes (a caller on a
    // line), whatever keyInput says.
    std::function<std::unique_ptr<KeySource>()> keySource;
    bool countInstructions = false;                  // image only
    std::uint64_t instructionBudget = 2'000'000'000; // a runaway image ends the run
};

struct PluginPaths {
    std::filesystem::path image;    // NODEMSG.EXE or a probe image
    std::filesystem::path native;   // the matching shared object
    static PluginPaths product();   // the built product, as the build placed it
    static PluginPaths probe();     // the built probe, as the build placed it
};

struct RunResult {
    bool ok = true;                       // false: the run ended with a host fault
    std::string failure;                  // its message
    bool pluginRefused = false;           // the plug-in's file could not be loaded at all (nothing ran)
    std::int16_t mainResult = -1;         // what the main entry returned
    std::vector<std::string> callLog;     // one decoded service call a line
    std::string transcript;               // every byte sent to the caller
    std::vector<std::string> screen;      // the caller's 80 x 25 screen as text (UTF-8)
    std::vector<ScreenRow> screenCells;   // the same screen as cells: character and attribute
    std::vector<ScreenRow> scrolledOff;   // lines scrolled off its top, oldest first (the last ones kept)
    std::size_t scrolledOffLeftOut = 0;   // the earlier scrolled-off lines that were not kept
    std::vector<std::uint16_t> keyboardBuffer;   // BIOS keyboard buffer afterwards
    std::vector<MenuCall> menuCalls;      // host menu functions asked for (the stand-in runs none)
    std::vector<std::int32_t> delays;     // the counts delay was called with
    // Past 1024 of either, the ones before the latest that were not kept.
    std::size_t menuCallsLeftOut = 0;
    std::size_t delaysLeftOut = 0;
    // Kept whether or not the call log is: the entry's host calls counted by
    // service ("slot N" for a slot the host does not provide), and the DOS
    // paths fopen was asked for, opened or not (the first 1024; LeftOut counts
    // the others).
    std::map<std::string, std::uint64_t> callsByService;
    std::vector<std::string> fopenPaths;
    std::size_t fopenPathsLeftOut = 0;
    std::vector<FileLookup> fileLookups;  // the files the plug-in looked for, one a path
    std::size_t fileLookupsLeftOut = 0;   // paths past the first 1024
    std::vector<std::uint16_t> keysNeverRead;   // the caller's keys the plug-in never read (runOnce only)
    std::int64_t hostHeapOutstanding = 0; // host malloc bytes not freed by the end
    std::size_t filesOpen = 0;            // FILEs the plug-in still held open when the main entry returned
    std::vector<NodeMessageFate> nodeMessageFates;   // the node message files it opened, and what became of them
    RunFigures figures;
    EntryCheck entryCheck;
};

class Session {
public:
    // True when KeyInput::Terminal would read keys from a terminal here.
    static bool terminalKeysAvailable();

    Session(BbsSetup setup, Build build, PluginPaths paths = PluginPaths::product());
    ~Session();
    // Loads the plug-in and runs its init routine.
    void load();
    // One call of the main entry; the result covers what happened during it.
    RunResult callMain(std::int16_t a = 0, std::int16_t b = 0, std::int16_t c = 0);
    // Runs the exit routine and unloads.
    void unload();
    // load, one main call, unload.
    static RunResult runOnce(const BbsSetup& setup, Build build, PluginPaths paths = PluginPaths::product(),
                             std::int16_t a = 0, std::int16_t b = 0, std::int16_t c = 0);
    // For a server that forks a process a session: the image build's engine
    // made once, here, for the first load of every forked process (see
    // prepareEmulatedBinding). Nothing for the native build, or when the image
    // cannot be loaded: each load then fails or succeeds as it would have.
    static void prepareForForks(const BbsSetup& setup, Build build, const PluginPaths& paths);
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarn
