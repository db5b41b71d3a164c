// The stand-in host's core: one model of the Tarnwick host that both bindings
// drive. A binding turns each service call of the plug-in into call(slot,
// memory, args); the core answers it as the host's DOS C library and services
// would, over the DOS file system, the caller's terminal, the keys, the BIOS
// and the host's records, and logs it (see CallLog.h for the log's format).
//
// Life of a load: beginLoad(), the binding places the host's records in the
// plug-in's view of memory and names them (nameHostObject), calls follow,
// endLoad(memory) closes what the plug-in left open.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/Guest.h"
#include "host/core/caller/KeySource.h"
#include "host/core/dos/NodeMessageGuard.h"
#include "services/Tokenizer.h"

namespace tarn {

class BiosKeyboard;
class CallLog;
class CallerTerminal;
class DosFileSystem;
class HostHeap;
struct CoreState;

// Bounds on one entry of the plug-in (init, main or exit), so that a runaway
// image ends with a message instead of running for ever or filling memory: the
// host calls it makes, the bytes it sends to the caller, and the seconds it
// runs, not counting the time the caller takes to type a key. Far beyond what
// a real node message or display file needs.
struct RunLimits {
    std::uint64_t hostCalls = 100'000'000;
    std::uint64_t outputBytes = 64u << 20;
    std::uint32_t seconds = 120;
};

struct HostSetup {
    std::filesystem::path driveC;                    // the directory that stands for drive C:
    std::map<std::string, std::string> environment;  // names are upper-cased, as DOS's SET does
    std::vector<KeyPress> keys;                      // the caller's script (setKeySource replaces it)
    std::vector<std::uint16_t> keyboardBuffer;       // keys already in the BIOS buffer
    int cursorColumn = 1, cursorRow = 1;             // where the caller's cursor starts (from 1)
    std::optional<unsigned> failMallocAt;            // the n-th malloc of a load (from 1) returns null
    std::optional<unsigned> failOpenAt;              // the n-th fopen of a load (from 1) returns null
    std::optional<unsigned> failReadAt;              // the n-th fgets, fgetc or fread of a load fails: a read error
    std::optional<unsigned> failUnlinkAt;            // the n-th unlink of a load fails
    // The DOS paths of the node message files, which the host keeps whole for
    // the next caller whatever other writers do (see NodeMessageGuard.h).
    std::vector<std::string> nodeMessageFiles;
    bool guardNodeMessages = true;   // false: the plug-in alone decides, as under a real DOS
    // Called after every service call with the bytes it sent to the caller, if
    // any: a live view of the caller's line (tarnhost run on a terminal).
    std::function<void(std::string_view)> onOutput;
    // Whether the call log is kept; a run whose log nobody reads turns it off.
    bool keepCallLog = true;
    RunLimits limits;
};

// A host menu function the plug-in asked for; the stand-in runs no commands.
struct MenuCall {
    std::int16_t number = 0;
    std::string text;
    bool operator==(const MenuCall& other) const { return number == other.number && text == other.text; }
};

// A file the plug-in looked for (fopen, access), by the DOS path it gave: the
// run report says what it found and what it did not.
struct FileLookup {
    std::string dosPath;   // as the plug-in gave it first
    bool found = false;    // the file was there at one of the looks
    bool opened = false;   // an fopen of it succeeded
    bool operator==(const FileLookup& other) const {
        return dosPath == other.dosPath && found == other.found && opened == other.opened;
    }
};

class HostCore {
public:
    explicit HostCore(HostSetup setup);
    ~HostCore();
    HostCore(const HostCore&) = delete;
    HostCore& operator=(const HostCore&) = delete;

    // One service call. Returns the word or long result in the low bits, or the
    // Addr of a pointer result. Throws HostFault for a slot the host does not
    // provide, a bad pointer, or a caller who hung up; the call is logged either way.
    std::uint64_t call(std::uint8_t slot, GuestMemory& memory, CallArgs& args);
    // For a binding that answers the character and string services touching
    // only the plug-in's memory (isdigit, isxdigit, toupper, atoi, strlen,
    // strtok) itself, with the shared work of services/, while nobody keeps
    // the call log: whether it may, the count of each such call (as call()
    // counts, against the RunLimits too, which may throw HostFault) and where
    // strtok goes on.
    bool quietCallsAllowed() const;
    void countQuietCall(std::uint8_t slot);
    services::StrtokState<Addr>& strtokState();

    void beginLoad();
    // Starts counting one entry against the setup's RunLimits.
    void beginEntry();
    // Why the entry under way has run past its time, or empty; call() checks
    // every limit itself, this is for a binding that runs code between calls.
    std::string entryOverTime() const;
    // The main entry ended, however (returned, faulted, the caller hung up):
    // node message files the plug-in read to their end, closed and kept are
    // taken away as far as they were shown. A message shown to its end is not
    // shown again.
    void mainEntryEnded();
    // What became of the node message files the plug-in opened in the entry.
    std::vector<NodeMessageFate> nodeMessageFates() const;
    // Closes the files the plug-in left open and gives back the host's objects.
    void endLoad(GuestMemory& memory);
    // Names a host object for the call log ("userRecord"); pointers into it are
    // shown as name+offset.
    void nameHostObject(Addr start, std::size_t size, std::string name);

    void setKeySource(std::unique_ptr<KeySource> keys);
    // The caller's keys never read, taken from the key source.
    std::vector<std::uint16_t> takeUnreadKeys();

    CallLog& log();
    CallerTerminal& terminal();
    BiosKeyboard& keyboard();
    DosFileSystem& files();
    HostHeap& heap();
    // The menu functions and delays asked for in the current entry: the first
    // ones and the latest; the LeftOut counts are those between them not kept.
    const std::vector<MenuCall>& menuCalls() const;
    const std::vector<std::int32_t>& delays() const;
    std::size_t menuCallsLeftOut() const;
    std::size_t delaysLeftOut() const;
    // The current entry's service calls counted by slot, and the DOS paths of
    // its fopen calls, opened or not (the first 1024; LeftOut counts the
    // others), kept whether or not the call log is.
    const std::array<std::uint64_t, 256>& callsBySlot() const;
    const std::vector<std::string>& fopenPaths() const;
    std::size_t fopenPathsLeftOut() const;
    // The files looked for in the current entry, in the order of their first
    // look, one a path (the first kRecordedCalls paths); the LeftOut count is
    // of the other paths.
    const std::vector<FileLookup>& fileLookups() const;
    std::size_t fileLookupsLeftOut() const;
    std::size_t openFiles() const;
    // Files the plug-in had not closed when its last load ended.
    std::size_t filesLeftOpen() const;

private:
    void showOutput(std::size_t from);
    // Counts a call and throws HostFault when the entry under way has passed
    // one of its RunLimits, the seconds tested only now and then.
    void checkLimits();
    // The same for every limit, the seconds by the clock.
    void checkEveryLimit() const;

    std::unique_ptr<CoreState> state_;
};

}  // namespace tarn
