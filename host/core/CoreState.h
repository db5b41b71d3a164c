// Everything the host core keeps, shared by the service handlers. Private to
// host/core.
#pragma once
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/dos/BiosKeyboard.h"
#include "host/core/CallLog.h"
#include "host/core/caller/CallerTerminal.h"
#include "host/core/dos/DosFileSystem.h"
#include "host/core/HostCore.h"
#include "host/core/dos/HostFiles.h"
#include "host/core/dos/NodeMessageGuard.h"
#include "host/core/HostHeap.h"
#include "host/core/handlers/ServiceSignatures.h"
#include "services/Tokenizer.h"

namespace tarn {

struct NamedObject {
    std::size_t size = 0;
    std::string name;
};

// One find-first search: a listing of the directory taken when it began, so
// that deleting files between find-next calls skips nothing.
struct FindSearch {
    std::vector<DosEntry> entries;
    DosName::Fcb pattern{};
    std::uint8_t attributes = 0;
};

struct CoreState {
    explicit CoreState(const HostSetup& s)
        : setup(s), terminal(s.cursorColumn, s.cursorRow), fileSystem(s.driveC), guard(fileSystem, s.nodeMessageFiles) {
        if (s.guardNodeMessages) openFiles.setGuard(&guard);
    }

    HostSetup setup;
    std::map<std::string, std::string> environment;
    CallLog log;
    CallerTerminal terminal;
    DosFileSystem fileSystem;
    HostFiles openFiles;
    NodeMessageGuard guard;
    HostHeap heap;
    BiosKeyboard keyboard;
    std::unique_ptr<KeySource> keys;
    // The menu functions and delays of the current entry: the first
    // kRecordedCalls - 1 and the latest, so that a plug-in calling them for ever
    // cannot fill the host's memory before a bound ends the run.
    static constexpr std::size_t kRecordedCalls = 1024;
    std::vector<MenuCall> menuCalls;
    std::vector<std::int32_t> delays;
    std::size_t menuCallsLeftOut = 0;
    std::size_t delaysLeftOut = 0;
    // Facts of the current entry that a run whose call log is not kept still
    // answers, in memory that does not grow with the run: its calls counted by
    // slot, and the paths of its first kRecordedCalls fopen calls.
    std::array<std::uint64_t, 256> callsBySlot{};
    std::vector<std::string> fopenPaths;
    std::size_t fopenPathsLeftOut = 0;
    std::vector<FileLookup> fileLookups;
    std::map<std::string, std::size_t> fileLookupAt;   // upper-cased DOS path -> index
    std::size_t fileLookupsLeftOut = 0;

    // Notes a look at a file for the run report.
    void noteLookup(const std::string& dosPath, bool found, bool opened);

    // Per load.
    std::map<Addr, NamedObject> namedObjects;
    std::map<std::string, Addr> environmentStrings;
    std::map<std::uint32_t, FindSearch> searches;   // by the id kept in the find block
    std::uint32_t nextSearchId = 1;
    services::StrtokState<Addr> strtok{};   // where strtok goes on
    unsigned fopenCalls = 0;
    unsigned readCalls = 0;     // fgets, fgetc and fread together
    unsigned unlinkCalls = 0;
    std::size_t filesLeftOpen = 0;

    // Where the string arguments of the call under way are copied to when the
    // memory cannot show them in place, one an argument; kept across calls so
    // that their storage is reused.
    std::array<std::string, kMaxServiceArgs> stringArgCopies;

    // Per entry, against the RunLimits.
    std::uint64_t entryCalls = 0;
    std::size_t entryOutputStart = 0;
    std::chrono::steady_clock::time_point entryStarted = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration keyWaits{};   // time spent waiting for the caller's keys
};

}  // namespace tarn
