// DOS services: software interrupts as real ones (int86, int86x),
// find-first/next through the DTA, unlink, access, getenv from our own
// environment block, and malloc/free from DOS memory.
#include "twdos/HostState.h"
#include "twdos/ServiceCall.h"
#include "runtime/DosTypes.h"
#include "services/CallLogForm.h"
#include "services/DosRules.h"
#include "services/DosLog.h"

namespace twdos {

namespace {

constexpr uint16_t kParagraph = 16;
// Holds a variable name of up to 63 characters and its NUL. serveGetenv adds 4 bytes to this for
// the "env:" prefix of the object name.
constexpr uint16_t kNameBytes = 64;

// DOS writes search results here, shared by serveFindFirst and serveFindNext. It holds nothing
// that must last between calls, because the plug-in's own block carries the search state.
host::FindEntry transferArea;

template <int Index, typename TypedCall>
host::Regs readRegs(TypedCall& call) {
    const Far p = call.template pointer<Index>();
    if (p.isNull()) call.fault("a null pointer where registers are needed");
    host::Regs regs{};
    farRead(&regs, p, sizeof regs);
    return regs;
}

void addReg(Text& t, const char* name, uint16_t v) {
    t.add(name);
    t.add('=');
    t.addHexWord(v);
}

void addAllRegs(Text& t, const host::Regs& r) {
    t.add('{');
    addReg(t, "ax", r.ax);
    t.add(' ');
    addReg(t, "bx", r.bx);
    t.add(' ');
    addReg(t, "cx", r.cx);
    t.add(' ');
    addReg(t, "dx", r.dx);
    t.add('}');
}

// The interrupt itself, with our data segment or the given ones.
void interrupt(uint8_t number, host::Regs& regs, uint16_t ds, uint16_t& es) {
    // The values follow the field order of CpuRegisters, with flags starting at 0. DS is only
    // passed in, while ES goes in and comes back through the reference.
    CpuRegisters cpu{regs.ax, regs.bx, regs.cx, regs.dx, regs.si, regs.di, ds, es, 0};
    twdos_interrupt(number, &cpu);
    regs.ax = cpu.ax;
    regs.bx = cpu.bx;
    regs.cx = cpu.cx;
    regs.dx = cpu.dx;
    regs.si = cpu.si;
    regs.di = cpu.di;
    regs.flags = cpu.flags;
    // Carry is bit 0, so the mask leaves exactly 0 or 1: flags 0x0247 give 1, 0x0246 give 0.
    regs.cflag = cpu.flags & dos::kCarryFlag;
    es = cpu.es;
}

// The log shows the signed value while the caller gets its 16 bits with a zero upper half: -1 is
// logged as -1 and returned as 0x0000FFFF.
uint32_t wordResult(ServiceCall& call, int16_t v) {
    call.result().addDecimal(v);
    return static_cast<uint16_t>(v);
}

void showFound(ServiceCall& call, const host::FindEntry& e) {
    uint16_t n = 0;
    while (n < sizeof e.name && e.name[n] != 0) ++n;
    LogOut found{call.newEffect()};
    services::showFoundEntry(found, e.name, n, e.attribute, e.size);
}

}  // namespace

uint32_t serveInt86(Int86Call call) {
    const auto number = static_cast<uint8_t>(call.word<0>());
    call.newArg().addHexByte(number);
    host::Regs regs = readRegs<1>(call);
    const uint8_t function = regs.ah();
    LogOut shown{call.newArg()};
    const bool cursor = services::isCursorQuery(number, function);
    const bool storeKey = services::isKeyStore(number, function);
    if (cursor) services::showCursorQuery(shown, function, static_cast<uint8_t>(regs.bx >> 8));
    else if (storeKey) services::showKeyStore(shown, function, regs.cx);
    else addAllRegs(shown.t, regs);
    const Far out = call.bufferArg<2>();
    uint16_t es = ownSegment();
    interrupt(number, regs, ownSegment(), es);
    LogOut answer{call.newEffect()};
    if (cursor) services::showCursorAnswer(answer, regs.cx, regs.dx);
    else if (storeKey) services::showKeyStoreAnswer(answer, regs.al());
    else addAllRegs(answer.t, regs);
    call.writeTo<2>(out, &regs, sizeof regs);
    call.result().addHexWord(regs.ax);
    return regs.ax;
}

uint32_t serveInt86x(Int86xCall call) {
    const auto number = static_cast<uint8_t>(call.word<0>());
    call.newArg().addHexByte(number);
    host::Regs regs = readRegs<1>(call);
    const Far segmentsAt = call.pointer<3>();
    if (segmentsAt.isNull()) call.fault("a null pointer where segment registers are needed");
    host::SRegs segments{};
    farRead(&segments, segmentsAt, sizeof segments);
    const bool attributes = services::isAttributeCall(number, regs.ah());
    LogOut shown{call.newArg()};
    if (attributes) {
        char path[ServiceCall::kStringBytes];
        const Far pathAt{regs.dx, segments.ds};
        if (farLength(pathAt, sizeof path) == sizeof path) call.fault("the path at DS:DX is longer than the host reads");
        const uint16_t n = farString(path, sizeof path, pathAt);
        services::showAttributeCall(shown, regs.ax, regs.al() == services::kSetAttributes, regs.cx, path, n);
    } else {
        addAllRegs(shown.t, regs);
    }
    const Far out = call.bufferArg<2>();
    call.showArg("sregs");
    uint16_t es = segments.es;
    interrupt(number, regs, segments.ds, es);
    segments.es = es;
    call.writeTo<2>(out, &regs, sizeof regs);
    farWrite(segmentsAt, &segments, sizeof segments);
    LogOut answer{call.newEffect()};
    if (attributes) services::showAttributeAnswer(answer, regs.ax, regs.cx, regs.cflag);
    else addAllRegs(answer.t, regs);
    call.result().addHexWord(regs.ax);
    return regs.ax;
}

uint32_t serveFindFirst(FindFirstCall call) {
    char path[ServiceCall::kStringBytes];
    call.stringArg<0>(path);
    const uint16_t attributes = call.word<1>();
    call.newArg().addHexByte(static_cast<uint8_t>(attributes));
    const Far block = call.bufferArg<2>();
    // DOS writes to whichever transfer area is current, so this must come before the search. On an
    // error the plug-in's block is left untouched.
    dos::setTransferArea(own(&transferArea));
    const int16_t error = dos::findFirst(call.pointer<0>(), attributes);
    if (error == 0) {
        call.writeTo<2>(block, &transferArea, sizeof transferArea);
        showFound(call, transferArea);
    }
    return wordResult(call, error);
}

uint32_t serveFindNext(FindNextCall call) {
    const Far block = call.bufferArg<0>();
    // DOS continues a search from the state in the transfer area. Loading the plug-in's block
    // first lets searches with separate blocks be interleaved, and the updated state must go back
    // into the block for the next call.
    farRead(&transferArea, block, sizeof transferArea);
    dos::setTransferArea(own(&transferArea));
    const int16_t error = dos::findNext();
    if (error == 0) {
        call.writeTo<0>(block, &transferArea, sizeof transferArea);
        showFound(call, transferArea);
    }
    return wordResult(call, error);
}

uint32_t serveUnlink(UnlinkCall call) {
    char path[ServiceCall::kStringBytes];
    call.stringArg<0>(path);
    // Every DOS error becomes -1; the code itself is not passed on.
    return wordResult(call, dos::remove(call.pointer<0>()) == 0 ? 0 : -1);
}

uint32_t serveAccess(AccessCall call) {
    char path[ServiceCall::kStringBytes];
    call.stringArg<0>(path);
    const int16_t mode = call.intArg<1>();
    const int16_t attributes = dos::attributes(call.pointer<0>());
    const bool exists = attributes >= 0;
    return wordResult(call, services::accessResult(exists, mode, exists && (attributes & host::kAttrReadOnly) != 0));
}

uint32_t serveGetenv(GetenvCall call) {
    char name[kNameBytes];
    const uint16_t nameLength = call.stringArg<0>(name, sizeof name);
    // The environment block: NAME=value strings, an empty one after the last.
    Far at{0, state.environmentSegment};
    char entry[ServiceCall::kStringBytes];
    while (state.environmentSegment != 0) {
        const uint16_t n = farString(entry, sizeof entry, at);
        if (n == 0) break;
        const bool match = n > nameLength && entry[nameLength] == '=' &&
                           [&] {
                               for (uint16_t i = 0; i < nameLength; ++i)
                                   if (entry[i] != name[i]) return false;
                               return true;
                           }();
        if (match) {
            const Far value = at.plus(static_cast<uint16_t>(nameLength + 1));
            const uint16_t valueLength = static_cast<uint16_t>(n - nameLength - 1);
            uint16_t offset = 0;
            if (state.namedAt(value, &offset) == nullptr) {
                char objectName[kNameBytes + 4];
                Text t(objectName, sizeof objectName);
                t.add(services::kEnvironmentWord);
                t.add(name);
                state.name(value, static_cast<uint16_t>(valueLength + 1), objectName);
            }
            Text& r = call.result();
            r.add(services::kEnvironmentWord);
            r.add(name);
            r.add(' ');
            r.addQuoted(entry + nameLength + 1, valueLength);
            return value.raw();
        }
        at = at.plus(static_cast<uint16_t>(n + 1));
    }
    call.result().add("NULL");
    return 0;
}

uint32_t serveMalloc(MallocCall call) {
    call.heapCall();
    const uint16_t size = call.wordArg<0>();
    const auto paragraphs = static_cast<uint16_t>((static_cast<uint32_t>(size) + kParagraph - 1) / kParagraph);
    HeapBlock* slot = nullptr;
    for (HeapBlock& b : state.heap)
        if (b.segment == 0 && slot == nullptr) slot = &b;
    // malloc(0) gives null, as the DOS C library's does.
    const uint16_t segment = slot == nullptr || size == 0 ? 0 : dos::allocate(paragraphs);
    if (segment == 0) {
        call.result().add("NULL");
        return 0;
    }
    slot->segment = segment;
    slot->order = ++state.heapAllocations;
    call.result().add(services::kHeapBlockWord);
    call.result().addUnsigned(slot->order);
    return Far{0, segment}.raw();
}

uint32_t serveFree(FreeCall call) {
    call.heapCall();
    const Far p = call.pointer<0>();
    if (p.isNull()) {
        call.showArg("NULL");
        return 0;
    }
    for (HeapBlock& b : state.heap) {
        if (b.segment == 0 || b.segment != p.segment || p.offset != 0) continue;
        Text& t = call.newArg();
        t.add(services::kHeapBlockWord);
        t.addUnsigned(b.order);
        dos::release(b.segment);
        b.segment = 0;
        return 0;
    }
    call.showArg("ptr");
    call.fault("the pointer is not a block from malloc (or it was freed already)");
}

}  // namespace twdos
