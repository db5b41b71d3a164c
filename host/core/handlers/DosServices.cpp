// DOS services: find-first/next, unlink, access, and the software interrupts
// the plug-in issues through int86 and int86x.
#include <cstdio>
#include <cstring>

#include "host/core/handlers/ServiceCall.h"
#include "runtime/DosTypes.h"
#include "services/DosRules.h"
#include "services/DosLog.h"

namespace tarn {

namespace {

constexpr std::uint64_t kWordMask = 0xFFFF;
using services::kGetAttributes;
using services::kSetAttributes;
constexpr std::uint16_t kCursorShape = 0x0607;   // the CGA underline cursor
constexpr std::uint16_t kCarryFlag = 0x0001;
constexpr std::uint8_t kKeyStored = 0;
constexpr std::uint8_t kBufferFull = 1;
constexpr std::uint8_t kDriveC = 3;              // DOS drive numbers start at A: = 1
constexpr std::uint8_t kFoundOnlyIfAsked = kDosHidden | kDosSystem | kDosDirectory;
constexpr std::size_t kMaxSearches = 64;         // older searches are forgotten

// The find block's reserved area: drive, the FCB pattern, the search
// attribute, the next entry, and the host's search number.
constexpr std::size_t kReservedDrive = 0;
constexpr std::size_t kReservedPattern = 1;
constexpr std::size_t kReservedAttribute = 12;
constexpr std::size_t kReservedNext = 13;
constexpr std::size_t kReservedSearch = 15;

std::string hex2(unsigned v) {
    char t[5];
    std::snprintf(t, sizeof t, "0x%02x", v & 0xFF);
    return t;
}

template <int Index, typename TypedCall>
host::Regs readRegs(TypedCall& call) {
    const Addr p = call.template pointer<Index>();
    if (p == 0) call.fault("argument " + std::to_string(Index + 1) + " is a null pointer where registers are needed");
    host::Regs regs{};
    call.memory.read(p, &regs, sizeof regs);
    return regs;
}

void setCarry(host::Regs& r, bool carry) {
    r.cflag = carry ? kCarryFlag : 0;
    r.flags = static_cast<std::uint16_t>(carry ? (r.flags | kCarryFlag) : (r.flags & ~kCarryFlag));
}

[[noreturn]] void unsupported(ServiceCall& call, std::uint8_t interrupt, std::uint8_t function) {
    call.fault("INT " + hex2(interrupt) + " function " + hex2(function) + " is not provided by the stand-in host");
}

bool wanted(const DosEntry& entry, const FindSearch& search) {
    return DosName::matches(search.pattern, entry.name) &&
           (entry.attributes & kFoundOnlyIfAsked & ~search.attributes) == 0;
}

// Fills the find block with the next entry of the search from index on; 0 or
// no-more-files.
template <int BlockIndex, typename TypedCall>
std::uint16_t nextFound(TypedCall& call, std::uint32_t id, std::size_t from) {
    const auto it = call.state.searches.find(id);
    if (it == call.state.searches.end()) return kDosNoMoreFiles;
    FindSearch& search = it->second;
    for (std::size_t i = from; i < search.entries.size(); ++i) {
        const DosEntry& listed = search.entries[i];
        // A file deleted since the search began is no longer there.
        std::error_code ec;
        if (!std::filesystem::exists(listed.host, ec)) continue;
        if (!wanted(listed, search)) continue;
        DosEntry now = call.state.fileSystem.entryOf(listed.host);
        now.name = listed.name;
        if (!wanted(now, search)) continue;
        host::FindEntry block{};
        block.reserved[kReservedDrive] = kDriveC;
        std::memcpy(block.reserved + kReservedPattern, search.pattern.data(), search.pattern.size());
        block.reserved[kReservedAttribute] = search.attributes;
        const auto next = static_cast<std::uint16_t>(i + 1);
        std::memcpy(block.reserved + kReservedNext, &next, sizeof next);
        std::memcpy(block.reserved + kReservedSearch, &id, sizeof id);
        block.attribute = now.attributes;
        block.time = now.time;
        block.date = now.date;
        block.size = now.size;
        const std::string name = DosName::display(now.name);
        std::memcpy(block.name, name.c_str(), name.size() + 1);
        call.template writeTo<BlockIndex>(call.template pointer<BlockIndex>(), &block, sizeof block);
        LogOut found{call.effect()};
        services::showFoundEntry(found, name.data(), name.size(), now.attributes, now.size);
        return kDosOk;
    }
    call.state.searches.erase(it);
    return kDosNoMoreFiles;
}

std::uint64_t wordResult(ServiceCall& call, std::int16_t v) {
    call.result().number(v);
    return static_cast<std::uint16_t>(v);
}

}  // namespace

std::uint64_t handleFindFirst(FindFirstCall call) {
    const std::string path = call.stringArg<0>();
    const std::uint16_t attributes = call.word<1>();
    call.arg().hexByte(static_cast<std::uint8_t>(attributes));
    call.bufferArg<2>();
    CoreState& s = call.state;
    const DosFileSystem::Search where = s.fileSystem.splitSearch(path);
    if (where.error != kDosOk) return wordResult(call, static_cast<std::int16_t>(where.error));
    // Only volume labels: the stand-in's drive has none.
    if (attributes == kDosVolume) return wordResult(call, kDosNoMoreFiles);
    FindSearch search;
    search.entries = s.fileSystem.list(where.directory, where.isRoot, where.pattern);
    search.pattern = where.pattern;
    search.attributes = static_cast<std::uint8_t>(attributes);
    const std::uint32_t id = s.nextSearchId++;
    s.searches[id] = std::move(search);
    while (s.searches.size() > kMaxSearches) s.searches.erase(s.searches.begin());
    return wordResult(call, static_cast<std::int16_t>(nextFound<2>(call, id, 0)));
}

std::uint64_t handleFindNext(FindNextCall call) {
    const Addr p = call.bufferArg<0>();
    host::FindEntry block{};
    call.memory.read(p, &block, sizeof block);
    std::uint32_t id = 0;
    std::uint16_t next = 0;
    std::memcpy(&id, block.reserved + kReservedSearch, sizeof id);
    std::memcpy(&next, block.reserved + kReservedNext, sizeof next);
    return wordResult(call, static_cast<std::int16_t>(nextFound<0>(call, id, next)));
}

std::uint64_t handleUnlink(UnlinkCall call) {
    const std::string path = call.stringArg<0>();
    CoreState& s = call.state;
    ++s.unlinkCalls;
    const DosFileSystem::Lookup found = s.fileSystem.find(path);
    const bool isFile = found.error == kDosOk && !found.isDirectory;
    if (s.setup.failUnlinkAt && *s.setup.failUnlinkAt == s.unlinkCalls) {
        if (isFile) s.guard.keepWhole(found.host);
        return wordResult(call, -1);
    }
    // A node message file shown in this entry goes as far as it was shown.
    if (isFile) {
        if (const std::optional<std::uint16_t> guarded = s.guard.remove(found.host))
            return wordResult(call, *guarded == kDosOk ? 0 : -1);
    }
    return wordResult(call, s.fileSystem.remove(path) == kDosOk ? 0 : -1);
}

std::uint64_t handleAccess(AccessCall call) {
    const std::string path = call.stringArg<0>();
    const std::int16_t mode = call.intArg<1>();
    const auto found = call.state.fileSystem.find(path);
    const bool exists = found.error == kDosOk;
    const bool readOnly = exists && (call.state.fileSystem.attributes(found.host) & kDosReadOnly) != 0;
    call.state.noteLookup(path, exists && !found.isDirectory, false);
    return wordResult(call, services::accessResult(exists, mode, readOnly));
}

std::uint64_t handleInt86(Int86Call call) {
    const auto interrupt = static_cast<std::uint8_t>(call.word<0>());
    call.arg().hexByte(interrupt);
    host::Regs regs = readRegs<1>(call);
    const std::uint8_t function = regs.ah();
    if (services::isCursorQuery(interrupt, function)) {
        LogOut shown{call.arg()};
        services::showCursorQuery(shown, function, static_cast<std::uint8_t>(regs.bx >> 8));
        call.bufferArg<2>();
        const CallerTerminal& screen = call.state.terminal;
        regs.dx = static_cast<std::uint16_t>(((screen.cursorRow() - 1) << 8) | (screen.cursorColumn() - 1));
        regs.cx = kCursorShape;
        LogOut answer{call.effect()};
        services::showCursorAnswer(answer, regs.cx, regs.dx);
    } else if (services::isKeyStore(interrupt, function)) {
        LogOut shown{call.arg()};
        services::showKeyStore(shown, function, regs.cx);
        call.bufferArg<2>();
        regs.setAl(call.state.keyboard.store(regs.cx) ? kKeyStored : kBufferFull);
        LogOut answer{call.effect()};
        services::showKeyStoreAnswer(answer, regs.al());
    } else {
        call.arg().text("{ah=").hexByte(function).text("}");
        unsupported(call, interrupt, function);
    }
    call.writeTo<2>(call.pointer<2>(), &regs, sizeof regs);
    call.result().hexWord(regs.ax);
    return regs.ax;
}

std::uint64_t handleInt86x(Int86xCall call) {
    const auto interrupt = static_cast<std::uint8_t>(call.word<0>());
    call.arg().hexByte(interrupt);
    host::Regs regs = readRegs<1>(call);
    const Addr segmentsAt = call.pointer<3>();
    if (segmentsAt == 0) call.fault("argument 4 is a null pointer where segment registers are needed");
    host::SRegs segments{};
    call.memory.read(segmentsAt, &segments, sizeof segments);
    const std::uint8_t function = regs.ah();
    if (!services::isAttributeCall(interrupt, function) ||
        (regs.al() != kGetAttributes && regs.al() != kSetAttributes)) {
        call.arg().text("{ax=").hexWord(regs.ax).text("}");
        unsupported(call, interrupt, function);
    }
    const Addr pathAt = call.memory.fromSegmentOffset(segments.ds, regs.dx);
    std::string path;
    try {
        path = call.memory.readCString(pathAt);
    } catch (const HostFault& f) {
        call.fault(std::string("the path at DS:DX: ") + f.what());
    }
    LogOut shown{call.arg()};
    services::showAttributeCall(shown, regs.ax, regs.al() == kSetAttributes, regs.cx, path.data(), path.size());
    call.bufferArg<2>();
    call.showArg("sregs");
    DosFileSystem& files = call.state.fileSystem;
    const auto found = files.find(path);
    std::uint16_t error = found.error;
    if (error == kDosOk && regs.al() == kGetAttributes) regs.cx = files.attributes(found.host);
    else if (error == kDosOk) error = files.setAttributes(found.host, static_cast<std::uint8_t>(regs.cx));
    setCarry(regs, error != kDosOk);
    if (error != kDosOk) regs.ax = error;
    call.writeTo<2>(call.pointer<2>(), &regs, sizeof regs);
    call.memory.write(segmentsAt, &segments, sizeof segments);
    LogOut answer{call.effect()};
    services::showAttributeAnswer(answer, regs.ax, regs.cx, regs.cflag);
    call.result().hexWord(regs.ax);
    return regs.ax & kWordMask;
}

}  // namespace tarn
