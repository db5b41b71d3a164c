// Runtime probe: the start-up, exit, constructor and destructor list runners
// over lists of the probe's own, with both address kinds, equal priorities, the
// bounds 0 and 255 and an entry marked as run beforehand. Each routine prints
// its name, so the order shows in the call log.
#include "runtime/HostServices.h"
#include "runtime/StartupList.h"
#include "tests/probe/ProbeRuntimeCases.h"

#ifdef TW_IMAGE
#include "runtime/image/ImageRuntime.h"
#endif

using host::LongArg;

namespace {
const char* currentList = "";
void sayName(char name) { host::printf_user("%s %c\n", currentList, name); }
}  // namespace

extern "C" {
void probeRoutineA() { sayName('A'); }
void probeRoutineB() { sayName('B'); }
void probeRoutineC() { sayName('C'); }
void probeRoutineD() { sayName('D'); }
void probeRoutineE() { sayName('E'); }
void probeRoutineF() { sayName('F'); }
void probeRoutineG() { sayName('G'); }
}

#ifdef TW_IMAGE
// Far forms of the routines, for entries of a far kind and the far-pointer lists.
TW_FAR_ROUTINE(probeFarA, probeRoutineA);
TW_FAR_ROUTINE(probeFarB, probeRoutineB);
TW_FAR_ROUTINE(probeFarC, probeRoutineC);
TW_FAR_ROUTINE(probeFarD, probeRoutineD);
TW_FAR_ROUTINE(probeFarE, probeRoutineE);
TW_FAR_ROUTINE(probeFarF, probeRoutineF);
TW_FAR_ROUTINE(probeFarG, probeRoutineG);
#endif

namespace {

enum RoutineIndex : uint8_t { kA, kB, kC, kD, kE, kF, kG, kRoutines };

#ifdef TW_IMAGE

void (*const kNearRoutines[kRoutines])() = {probeRoutineA, probeRoutineB, probeRoutineC, probeRoutineD,
                                             probeRoutineE, probeRoutineF, probeRoutineG};
void (*const kFarRoutines[kRoutines])() = {probeFarA, probeFarB, probeFarC, probeFarD, probeFarE, probeFarF, probeFarG};

// The image's own callers: kind 0 by a near call to the 2-byte offset, any
// other kind by a far call through the far pointer.
void setNear(runtime::StartupEntry& e, RoutineIndex r) {
    const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kNearRoutines[r]));
    e.address[0] = static_cast<uint8_t>(offset);
    e.address[1] = static_cast<uint8_t>(offset >> 8);
    e.address[2] = e.address[3] = 0;
}
uint32_t farAddress(RoutineIndex r) { return runtime::image::farPointerTo(kFarRoutines[r]); }
const runtime::StartupCaller startupCaller = runtime::image::callStartupEntry;
const runtime::ListCaller listCaller = runtime::image::callListRoutine;
#else
// Natively there are no 16-bit addresses: the entry's address bytes hold the
// routine's index plus one (0 stays the null entry), read as 2 bytes for kind 0
// and as 4 bytes for the far kinds.
void (*const kRoutineTable[kRoutines])() = {probeRoutineA, probeRoutineB, probeRoutineC, probeRoutineD,
                                            probeRoutineE, probeRoutineF, probeRoutineG};
void setNear(runtime::StartupEntry& e, RoutineIndex r) {
    e.address[0] = static_cast<uint8_t>(r + 1);
    e.address[1] = e.address[2] = 0;
    e.address[3] = 0xEE;   // beyond the 2 bytes of a near entry: must not be read
}
uint32_t farAddress(RoutineIndex r) { return r + 1u; }
void nativeStartupCaller(const runtime::StartupEntry& e, uint8_t kind) {
    uint32_t index = static_cast<uint32_t>(e.address[0]) | (static_cast<uint32_t>(e.address[1]) << 8);
    if (kind != runtime::kNearRoutine) {
        index |= (static_cast<uint32_t>(e.address[2]) << 16) | (static_cast<uint32_t>(e.address[3]) << 24);
    }
    if (index >= 1 && index <= kRoutines) kRoutineTable[index - 1]();
    else host::printf_user("bad routine %ld\n", LongArg{static_cast<int32_t>(index)});
}
void nativeListCaller(uint32_t routine) {
    if (routine >= 1 && routine <= kRoutines) kRoutineTable[routine - 1]();
    else host::printf_user("bad routine %ld\n", LongArg{static_cast<int32_t>(routine)});
}
const runtime::StartupCaller startupCaller = nativeStartupCaller;
const runtime::ListCaller listCaller = nativeListCaller;
#endif

constexpr uint8_t kFarKind = 1;
constexpr uint8_t kOtherFarKind = 0x80;

void setFar(runtime::StartupEntry& e, RoutineIndex r) {
    const uint32_t a = farAddress(r);
    for (int i = 0; i < 4; ++i) e.address[i] = static_cast<uint8_t>(a >> (8 * i));
}

// Seven entries: equal priorities near and far, the bounds 0 and 255, and one
// marked as run before the list starts.
void fillList(runtime::StartupEntry (&list)[7]) {
    struct Row {
        uint8_t kind;
        uint8_t priority;
        RoutineIndex routine;
    };
    const Row rows[7] = {
        {runtime::kNearRoutine, 5, kA},
        {kFarKind, 2, kB},
        {runtime::kNearRoutine, 5, kC},
        {runtime::kAlreadyRun, 0, kD},
        {runtime::kNearRoutine, 2, kE},
        {kOtherFarKind, 255, kF},
        {kFarKind, 0, kG},
    };
    for (int i = 0; i < 7; ++i) {
        list[i].kind = rows[i].kind;
        list[i].priority = rows[i].priority;
        if (rows[i].kind == runtime::kNearRoutine) setNear(list[i], rows[i].routine);
        else setFar(list[i], rows[i].routine);
    }
}

void reportMarks(const runtime::StartupEntry (&list)[7]) {
    int16_t marked = 0;
    for (const runtime::StartupEntry& e : list) marked = static_cast<int16_t>(marked + (e.kind == runtime::kAlreadyRun));
    host::printf_user("%s marked %d\n", currentList, marked);
}

}  // namespace

void probe::lists() {
    runtime::StartupEntry startup[7];
    fillList(startup);
    currentList = "startup";
    runtime::runStartupList(startup, startup + 7, startupCaller);
    reportMarks(startup);
    runtime::runStartupList(startup, startup + 7, startupCaller);   // all run: nothing more

    runtime::StartupEntry exits[7];
    fillList(exits);
    currentList = "exit";
    runtime::runExitList(exits, exits + 7, startupCaller);
    reportMarks(exits);

    const uint32_t constructors[] = {farAddress(kA), 0, farAddress(kB), farAddress(kC)};
    currentList = "constructor";
    runtime::runConstructorList(constructors, constructors + 4, listCaller);
    const uint32_t destructors[] = {farAddress(kD), 0, farAddress(kE), farAddress(kF)};
    currentList = "destructor";
    runtime::runDestructorList(destructors, destructors + 4, listCaller);
    currentList = "empty";
    runtime::runStartupList(startup, startup, startupCaller);
    runtime::runExitList(exits, exits, startupCaller);
    runtime::runConstructorList(constructors, constructors, listCaller);
    runtime::runDestructorList(destructors, destructors, listCaller);
    host::printf_user("lists done\n");
}

