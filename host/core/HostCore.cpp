#include "host/core/HostCore.h"

#include <cctype>

#include "host/core/CoreState.h"
#include "host/core/handlers/ServiceCall.h"

namespace tarn {

namespace {

// How often a call reads the clock for the seconds bound: a runaway loop of
// host calls makes thousands of calls a millisecond, so it still meets the
// bound within a fraction of a second.
constexpr std::uint64_t kCallsPerClockReading = 1024;

std::string upper(std::string s) {
    // toupper is undefined for negative values, and a plain char above 127 may be negative, hence
    // the cast through unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

HostCore::HostCore(HostSetup setup) : state_(std::make_unique<CoreState>(setup)) {
    // Names that differ only in case fall together and the later one in map order wins: with both
    // "PATH" and "Path" set, the value of "Path" stays, as capitals sort first.
    for (const auto& [name, value] : state_->setup.environment) state_->environment[upper(name)] = value;
    state_->keys = std::make_unique<ScriptedKeys>(state_->setup.keys);
    state_->keyboard.reset(state_->setup.keyboardBuffer);
    state_->log.setKept(state_->setup.keepCallLog);
}

HostCore::~HostCore() = default;

std::uint64_t HostCore::call(std::uint8_t slot, GuestMemory& memory, CallArgs& args) {
    // Counted before the lookup, so a call to an unknown slot also shows in callsBySlot().
    ++state_->callsBySlot[slot];
    const ServiceSignature* signature = signatureOf(slot);
    if (signature == nullptr) {
        const std::string what = "the plug-in called service slot " + std::to_string(slot) +
                                 ", which the host does not provide";
        state_->log.addUnknownSlot(slot, what);
        throw HostFault(what);
    }
    CallLog& log = state_->log;
    // With the log off the draft is null, and the later log steps are skipped.
    CallLog::Draft* const draft = log.kept() ? &log.startCall() : nullptr;
    ServiceCall call(*state_, memory, args, *signature, draft);
    // Taken before the handler runs, so that showOutput can pass on just the bytes this call
    // added.
    const std::size_t sentBefore = state_->terminal.bytesSent();
    std::uint64_t result = 0;
    try {
        result = signature->handler(call);
    } catch (const HostFault& f) {
        if (draft) log.addFailedCall(slot, *draft, f.what());
        // A handler may have sent text before it failed; it is shown before the fault goes on to
        // the binding.
        showOutput(sentBefore);
        throw;
    }
    if (draft) log.addCall(slot, *draft);
    showOutput(sentBefore);
    // Outside the try block and after the log entry: a call that passes a limit is logged as
    // completed and its output shown, and only then does the fault end the run.
    checkLimits();
    return result;
}

bool HostCore::quietCallsAllowed() const { return !state_->log.kept(); }

void HostCore::countQuietCall(std::uint8_t slot) {
    CoreState& s = *state_;
    ++s.callsBySlot[slot];
    // checkLimits() less the output bound: a quiet call sends nothing, and the
    // call before it was checked against that bound.
    if (++s.entryCalls % kCallsPerClockReading != 1 && s.entryCalls <= s.setup.limits.hostCalls) return;
    checkEveryLimit();
}

services::StrtokState<Addr>& HostCore::strtokState() { return state_->strtok; }

void HostCore::checkLimits() {
    CoreState& s = *state_;
    const RunLimits& limits = s.setup.limits;
    // Reading the clock costs as much as a cheap call itself, so it is read at
    // an entry's first call and every kCallsPerClockReading calls after it.
    const bool readClock = ++s.entryCalls % kCallsPerClockReading == 1;
    // A count equal to its limit is still allowed. Anything else falls through to checkEveryLimit,
    // which repeats the tests to pick the message; with 1024 calls a reading, the clock is read at
    // calls 1, 1025, 2049 and so on.
    if (s.entryCalls <= limits.hostCalls && s.terminal.bytesSent() - s.entryOutputStart <= limits.outputBytes &&
        !readClock)
        return;
    checkEveryLimit();
}

void HostCore::checkEveryLimit() const {
    const CoreState& s = *state_;
    const RunLimits& limits = s.setup.limits;
    if (s.entryCalls > limits.hostCalls) {
        throw HostFault("the plug-in made more than " + std::to_string(limits.hostCalls) +
                        " host calls in one run without returning (a runaway loop?)");
    }
    if (s.terminal.bytesSent() - s.entryOutputStart > limits.outputBytes) {
        throw HostFault("the plug-in sent more than " + std::to_string(limits.outputBytes) +
                        " bytes to the caller in one run (a runaway loop?)");
    }
    const std::string overTime = entryOverTime();
    if (!overTime.empty()) throw HostFault(overTime);
}

void HostCore::mainEntryEnded() { state_->guard.entryEnded(); }

std::vector<NodeMessageFate> HostCore::nodeMessageFates() const { return state_->guard.fates(); }

void HostCore::beginEntry() {
    CoreState& s = *state_;
    s.guard.beginEntry();
    s.entryCalls = 0;
    s.entryOutputStart = s.terminal.bytesSent();
    s.entryStarted = std::chrono::steady_clock::now();
    s.keyWaits = {};
    s.menuCalls.clear();
    s.delays.clear();
    s.menuCallsLeftOut = 0;
    s.delaysLeftOut = 0;
    s.callsBySlot.fill(0);
    s.fopenPaths.clear();
    s.fopenPathsLeftOut = 0;
    s.fileLookups.clear();
    s.fileLookupAt.clear();
    s.fileLookupsLeftOut = 0;
}

// Records one look at a file, merging looks at the same path whatever its case: "a.txt" and then
// "A.TXT" share one record that keeps the first spelling. Once the list is full, paths already in
// it are still updated.
void CoreState::noteLookup(const std::string& dosPath, bool found, bool opened) {
    std::string key = dosPath;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto at = fileLookupAt.find(key);
    if (at == fileLookupAt.end()) {
        if (fileLookups.size() >= kRecordedCalls) {
            ++fileLookupsLeftOut;
            return;
        }
        // The list's size before push_back is the index the new record will get, so the map entry
        // must be made first.
        at = fileLookupAt.emplace(key, fileLookups.size()).first;
        fileLookups.push_back({dosPath, false, false});
    }
    FileLookup& lookup = fileLookups[at->second];
    // The flags only go from false to true: a later look that fails does not undo an earlier
    // success.
    lookup.found = lookup.found || found;
    lookup.opened = lookup.opened || opened;
}

std::string HostCore::entryOverTime() const {
    const CoreState& s = *state_;
    // Time spent waiting for keys is taken off: with a limit of 120 seconds, 150 seconds on the
    // clock with 40 of them in key waits count as 110 and pass.
    const auto running = std::chrono::steady_clock::now() - s.entryStarted - s.keyWaits;
    if (running <= std::chrono::seconds(s.setup.limits.seconds)) return {};
    return "the plug-in ran for more than " + std::to_string(s.setup.limits.seconds) +
           " seconds without returning (a runaway loop?)";
}

void HostCore::showOutput(std::size_t from) {
    const std::string& sent = state_->terminal.transcript();
    // The view points into the transcript itself, so the callback must use or copy the bytes
    // before the transcript grows again. It is not called when nothing was sent.
    if (state_->setup.onOutput && sent.size() > from) state_->setup.onOutput(std::string_view(sent).substr(from));
}

// Puts the state of a load back to its start, including the counters that the n-th call failures
// are matched against. It has no GuestMemory and so frees no guest blocks; that is the work of
// endLoad.
void HostCore::beginLoad() {
    CoreState& s = *state_;
    s.openFiles.reset();
    s.heap.reset(s.setup.failMallocAt);
    s.namedObjects.clear();
    s.environmentStrings.clear();
    s.searches.clear();
    s.nextSearchId = 1;
    s.strtok.stop();
    s.fopenCalls = 0;
    s.readCalls = 0;
    s.unlinkCalls = 0;
}

void HostCore::endLoad(GuestMemory& memory) {
    CoreState& s = *state_;
    // The count is kept because closeAll empties the table, after which openFiles() gives 0.
    s.filesLeftOpen = s.openFiles.closeAll(memory);
    s.heap.releaseAll(memory);
    for (const auto& [name, address] : s.environmentStrings) memory.freeHost(address);
    s.environmentStrings.clear();
    s.namedObjects.clear();
    s.searches.clear();
    s.strtok.stop();
}

void HostCore::nameHostObject(Addr start, std::size_t size, std::string name) {
    // A second name for the same start address replaces the first, along with its size.
    state_->namedObjects[start] = NamedObject{size, std::move(name)};
}

void HostCore::setKeySource(std::unique_ptr<KeySource> keys) { state_->keys = std::move(keys); }

std::vector<std::uint16_t> HostCore::takeUnreadKeys() {
    // The source can be null, as setKeySource accepts an empty pointer; there are then no unread
    // keys.
    return state_->keys ? state_->keys->takeUnread() : std::vector<std::uint16_t>{};
}

CallLog& HostCore::log() { return state_->log; }
CallerTerminal& HostCore::terminal() { return state_->terminal; }
BiosKeyboard& HostCore::keyboard() { return state_->keyboard; }
DosFileSystem& HostCore::files() { return state_->fileSystem; }
HostHeap& HostCore::heap() { return state_->heap; }
const std::vector<MenuCall>& HostCore::menuCalls() const { return state_->menuCalls; }
const std::vector<std::int32_t>& HostCore::delays() const { return state_->delays; }
std::size_t HostCore::menuCallsLeftOut() const { return state_->menuCallsLeftOut; }
const std::vector<FileLookup>& HostCore::fileLookups() const { return state_->fileLookups; }
std::size_t HostCore::fileLookupsLeftOut() const { return state_->fileLookupsLeftOut; }
std::size_t HostCore::delaysLeftOut() const { return state_->delaysLeftOut; }
const std::array<std::uint64_t, 256>& HostCore::callsBySlot() const { return state_->callsBySlot; }
const std::vector<std::string>& HostCore::fopenPaths() const { return state_->fopenPaths; }
std::size_t HostCore::fopenPathsLeftOut() const { return state_->fopenPathsLeftOut; }

std::size_t HostCore::openFiles() const { return state_->openFiles.openCount(); }
std::size_t HostCore::filesLeftOpen() const { return state_->filesLeftOpen; }

}  // namespace tarn
