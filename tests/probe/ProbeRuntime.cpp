// Probe job 1: the runtime itself on either build. The second word of the main
// entry picks the case, the third is its argument. Every result goes to the
// caller through printf_user, so both builds' logs and transcripts compare.
// The cases from kImageOnlyCases on provoke faults that only the emulated host
// can catch (a runaway, a stray write, a wrong DS at a host call, a stack
// overrun); natively they would hang or crash the test process.
#include <stddef.h>

#include "runtime/DosTypes.h"
#include "runtime/Gate.h"
#include "runtime/Heap.h"
#include "runtime/HostData.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "runtime/Runtime.h"
#include "runtime/StartupList.h"
#include "tests/probe/ProbeJobs.h"

#ifdef TW_IMAGE
#include "runtime/image/ImageRuntime.h"
#endif

// The list routines, with C names so that the image's far thunks can call them.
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

// ---- pure virtual -------------------------------------------------------------

// Outside the unnamed namespace: a class hierarchy the compiler sees whole
// lets it turn the virtual call into a direct one.
namespace probe {

class Speaker;
__attribute__((noinline)) void announce(Speaker* speaker);

// While Speaker's constructor runs the object is a Speaker, whose speak() is
// pure: the call lands in the pure-virtual handler.
class Speaker {
public:
    Speaker();
    virtual ~Speaker() {}
    virtual void speak() = 0;
};

class LoudSpeaker : public Speaker {
public:
    void speak() override { host::printf_user("loud\n"); }
};

// Out of line, so that the compiler cannot merge its table pointer store with
// the derived class's.
__attribute__((noinline)) Speaker::Speaker() { announce(this); }

__attribute__((noinline)) void announce(Speaker* speaker) {
    asm volatile("" : "+r"(speaker));   // the compiler must not know the dynamic type
    speaker->speak();
}

}  // namespace probe

namespace {

using host::HostPtr;
using host::LongArg;

enum RuntimeProbe : int16_t {
    kGateWords = 1,            // word arguments and word results
    kGateLongs = 2,            // long arguments and DX:AX results
    kGateOwnPointers = 3,      // our buffers (stack, static, heap) in and out as far pointers
    kGateHostPointers = 4,     // the host's far pointers: getenv, malloc, the data block's records
    kGateVarargs = 5,          // %d %c %u %x %ld %s through printf_user and sprintf
    kGateFiles = 6,            // files, directory search, access, unlink, int86, int86x
    kGateCaller = 7,           // caller output, keys, menu function, delay
    kExitFromDepth = 8,        // pluginExit from a nested call the third word deep
    kPureVirtual = 9,          // a pure virtual operation called during construction
    kHeapExhaustion = 10,      // operator new until it answers null
    kLists = 11,               // start-up, exit, constructor and destructor lists of our own
    kUnknownSlot = 12,         // a slot the host does not provide
    kBadFarPointer = 13,       // the third word picks which bad pointer goes to the host
    kImageOnlyCases = 20,
    kRunaway = 20,             // loops forever
    kStrayWrite = 21,          // writes outside our segment through a near pointer
    kWrongDataSegment = 22,    // calls a host service with our DS still loaded
    kStackOverrun = 23,        // recurses through the bottom of our stack
    kSoftwareInterrupt = 24,   // an INT instruction of its own
    kFarJumpIntoData = 25,     // calls a far pointer into the host's data
};

// Inputs the session tests lay out on drive C:.
const char kTextFile[] = "C:\\PROBE\\TEXT.TXT";
const char kDataFile[] = "C:\\PROBE\\DATA.BIN";
const char kDoomedFile[] = "C:\\PROBE\\GONE.TMP";
const char kMissingFile[] = "C:\\PROBE\\NOSUCH.TXT";
const char kSearchPattern[] = "C:\\PROBE\\*.*";
const char kTextVariable[] = "PROBE_TEXT";
const char kUnsetVariable[] = "PROBE_UNSET";

constexpr uint8_t kUnprovidedSlot = 200;
constexpr int16_t kDosInterrupt = 0x21;
constexpr int16_t kVideoInterrupt = 0x10;
constexpr uint16_t kGetAttributes = 0x4300;
constexpr uint8_t kReadCursor = 0x03;
constexpr uint16_t kSearchAll = host::kAttrHidden | host::kAttrSystem | host::kAttrDirectory;

int16_t offsetIn(const char* base, const char* p) { return p == nullptr ? -1 : static_cast<int16_t>(p - base); }

// ---- gate shapes ------------------------------------------------------------

void gateWords() {
    // One host call a statement: the order of a call's argument evaluation is the compiler's.
    const char classified[] = {'7', 'x', 'F', 'g'};
    for (char c : classified) {
        const int16_t digit = host::isdigit(c) != 0;
        const int16_t hex = host::isxdigit(c) != 0;
        host::printf_user("%c digit=%d hex=%d upper=%c\n", c, digit, hex, host::toupper(c));
    }
    const char* numbers[] = {"0", "-1234", "32767", "-32768", "  42x"};
    for (const char* n : numbers) host::printf_user("atoi [%s]=%d\n", n, host::atoi(n));
    host::printf_user("strlen=%u\n", host::strlen("sixteen letters!"));
}

void gateLongs() {
    struct Product {
        int32_t a, b;
    };
    const Product cases[] = {
        {70000, 3}, {-70000, 3}, {0x12345, 0x100}, {-1, -1}, {65536, 65536}, {-32768, 65537},
    };
    for (const Product& p : cases) {
        host::printf_user("%ld*%ld=%ld\n", LongArg{p.a}, LongArg{p.b}, LongArg{host::long_mul(p.a, p.b)});
    }
}

char staticBuffer[32];

struct HeapText : runtime::HeapObject {
    char text[24];
};

void gateOwnPointers() {
    char stackBuffer[40];
    host::strcpy(stackBuffer, "Node");
    char* joined = host::strcat(stackBuffer, " message one");
    host::printf_user("strcat=%d [%s] len=%u\n", offsetIn(stackBuffer, joined), stackBuffer,
                      host::strlen(stackBuffer));
    const int16_t m = offsetIn(stackBuffer, host::strchr(stackBuffer, 'm'));
    host::printf_user("strchr m=%d z=%d\n", m, offsetIn(stackBuffer, host::strchr(stackBuffer, 'z')));
    host::printf_user("strrchr e=%d\n", offsetIn(stackBuffer, host::strrchr(stackBuffer, 'e')));
    const int16_t ess = offsetIn(stackBuffer, host::strstr(stackBuffer, "ess"));
    host::printf_user("strstr ess=%d one!=%d\n", ess, offsetIn(stackBuffer, host::strstr(stackBuffer, "one!")));
    host::printf_user("strupr=%d [%s]\n", offsetIn(stackBuffer, host::strupr(stackBuffer)), stackBuffer);

    char* copied = static_cast<char*>(host::memcpy(staticBuffer, "0123456789", 11));
    host::printf_user("memcpy=%d [%s]\n", offsetIn(staticBuffer, copied), staticBuffer);
    char* moved = static_cast<char*>(host::memmove(staticBuffer + 2, staticBuffer, 6));
    host::printf_user("memmove up=%d [%s]\n", offsetIn(staticBuffer, moved), staticBuffer);
    host::memmove(staticBuffer, staticBuffer + 3, 5);
    host::printf_user("memmove down [%s]\n", staticBuffer);

    char tokens[] = "a,bb,,ccc,";
    for (char* t = host::strtok(tokens, ","); t != nullptr; t = host::strtok(nullptr, ",")) {
        host::printf_user("token %d [%s]\n", offsetIn(tokens, t), t);
    }

    HeapText* onHeap = new HeapText;
    if (onHeap == nullptr) {
        host::printf_user("no heap\n");
        return;
    }
    host::strcpy(onHeap->text, "on the heap");
    host::printf_user("heap [%s] strchr=%d\n", onHeap->text, offsetIn(onHeap->text, host::strchr(onHeap->text, 't')));
    delete onHeap;
}

void gateHostPointers() {
    char buffer[64];
    const HostPtr text = host::getenv(kTextVariable);
    const int16_t unset = host::getenv(kUnsetVariable).isNull();
    host::printf_user("getenv set=%d unset=%d\n", !text.isNull(), unset);
    host::printf_user("host string [%s]\n", text);
    host::printf_user("first byte %c, fourth %c\n", host::peekByte(text, 0), host::peekByte(text.plus(3), 0));
    host::strcpy(buffer, text);
    host::printf_user("strcpy from host [%s]\n", buffer);
    host::printf_user("copyString 5 -> %u [", host::copyString(text, buffer, 5));
    host::printf_user("%s]\n", buffer);

    const HostPtr block = host::malloc(40);
    host::printf_user("malloc=%d\n", !block.isNull());
    if (!block.isNull()) host::free(block);

    const HostPtr user = host::userRecord();
    host::copyString(user.plus(host::kUserLanguageName), buffer, sizeof buffer);
    host::printf_user("node %d language [%s] lines %u flags %x\n", host::nodeNumber(), buffer,
                      host::peekWord(user, host::kUserScreenLength), host::peekWord(user, host::kUserFlags));
    host::printf_user("system [%s] directory7 [%s]\n", host::systemDirectory(), host::directory7());
    host::copyString(host::configRecord(), buffer, sizeof buffer);
    host::printf_user("config [%s]\n", buffer);
}

void gateVarargs() {
    const HostPtr text = host::getenv(kTextVariable);
    host::printf_user("%d|%c|%u|%x|%ld|%s|%s\n", static_cast<int16_t>(-12345), 'Q', static_cast<uint16_t>(54321),
                      static_cast<uint16_t>(0xBEEF), LongArg{-1234567}, "ours", text);
    host::printf_user("%c%ld%c%d\n", '<', LongArg{2147483647}, '>', static_cast<int16_t>(-32768));
    host::printf_user("%u %x %ld\n", static_cast<uint16_t>(65535), static_cast<uint16_t>(0), LongArg{-2147483647 - 1});
    char buffer[64];
    const int16_t length = host::sprintf(buffer, "%d-%ld-%s-%c", 7, LongArg{100000}, "x", 'y');
    host::printf_user("sprintf %d [%s]\n", length, buffer);
    host::printf_user("no values\n");
}

void gateFiles() {
    char line[64];
    char vbuf[256];
    host::HostFile text = host::fopen(kTextFile, "r");
    host::printf_user("fopen text=%d\n", !text.isNull());
    if (!text.isNull()) {
        host::printf_user("setvbuf=%d\n", host::setvbuf(text, vbuf, host::kIoFullBuffering, sizeof vbuf));
        while (host::fgets(line, sizeof line, text) != nullptr) host::printf_user("line [%s]", line);
        host::printf_user("feof=%d\n", host::feof(text) != 0);
        host::printf_user("fclose=%d\n", host::fclose(text));
    }

    host::HostFile data = host::fopen(kDataFile, "rb");
    host::printf_user("fopen data=%d\n", !data.isNull());
    if (!data.isNull()) {
        uint8_t head[16];
        const uint16_t got = host::fread(head, 1, sizeof head, data);
        host::printf_user("fread=%u first %u last %u\n", got, head[0], head[sizeof head - 1]);
        // Offsets past 64 KiB need the long's high word.
        host::printf_user("fseek 65537=%d ", host::fseek(data, 65537, host::kSeekSet));
        host::printf_user("byte %d\n", host::fgetc(data));
        host::printf_user("fseek -3 end=%d ", host::fseek(data, -3, host::kSeekEnd));
        host::printf_user("byte %d\n", host::fgetc(data));
        host::printf_user("fseek -65536 cur=%d ", host::fseek(data, -65536, host::kSeekCur));
        host::printf_user("byte %d\n", host::fgetc(data));
        host::printf_user("fseek -70000 cur=%d\n", host::fseek(data, -70000, host::kSeekCur));
        host::fclose(data);
    }
    host::printf_user("fopen missing=%d\n", host::fopen(kMissingFile, "r").isNull());

    host::FindEntry entry;
    for (uint16_t r = host::dos_findfirst(kSearchPattern, kSearchAll, &entry); r == 0; r = host::dos_findnext(&entry)) {
        host::printf_user("found [%s] attr %x size %ld\n", entry.name, entry.attribute,
                          LongArg{static_cast<int32_t>(entry.size)});
    }

    // One call a statement: the order of a call's argument evaluation is the compiler's.
    const int16_t present = host::access(kTextFile, 0);
    const int16_t absent = host::access(kMissingFile, 0);
    host::printf_user("access text=%d missing=%d\n", present, absent);
    const int16_t unlinked = host::unlink(kDoomedFile);
    const int16_t again = host::unlink(kDoomedFile);
    host::printf_user("unlink=%d again=%d\n", unlinked, again);

    host::Regs in{}, out{};
    in.setAh(kReadCursor);
    host::int86(kVideoInterrupt, &in, &out);
    host::printf_user("cursor row %d column %d\n", out.dh(), out.dl());

    host::Regs attrIn{}, attrOut{};
    host::SRegs segments{};
    attrIn.ax = kGetAttributes;
    host::splitPointer(kTextFile, segments.ds, attrIn.dx);
    host::int86x(kDosInterrupt, &attrIn, &attrOut, &segments);
    host::printf_user("attributes %x carry %d\n", attrOut.cx, attrOut.cflag != 0);
}

void gateCaller() {
    host::putc_user('A');
    host::putc_user(static_cast<char>(0xE9));   // sign-extended on the way, one byte on the line
    host::gotoxy_user(10, 5);
    host::setcolor_user(0x1E);
    host::printf_user("coloured");
    host::clreol_user();
    host::printf_user("\npeek %d\n", host::peek_key());
    host::printf_user("key %d\n", host::wait_key_in("YN"));
    host::printf_user("menu %d\n", host::menu_function(7, "probe command"));
    host::delay(100);
    host::printf_user("after delay\n");
}

// ---- pluginExit from depth --------------------------------------------------

// Destroyed only if the stack were unwound; pluginExit unwinds nothing.
struct Witness {
    int16_t level;
    ~Witness() { host::printf_user("destroyed %d\n", level); }
};

__attribute__((noinline)) void descend(int16_t level, int16_t depth) {
    if (depth < 1) return;
    Witness witness{level};
    char frame[32];
    host::sprintf(frame, "down %d\n", level);
    host::printf_user("%s", frame);
    if (level >= depth) {
        host::printf_user("exit at %d\n", level);
        pluginExit();
    }
    descend(static_cast<int16_t>(level + 1), depth);
    host::printf_user("back at %d\n", level);
}

// ---- heap -------------------------------------------------------------------

constexpr uint16_t kBlockBytes = 1000;
constexpr int16_t kMostBlocks = 2000;   // a bound for a heap that never ran out
int16_t blocksConstructed;

struct Block : runtime::HeapObject {
    Block* next;
    char payload[kBlockBytes];
    Block() : next(nullptr) { ++blocksConstructed; }
};

// Larger than any 16-bit request: must give null, never a short block.
struct Oversized : runtime::HeapObject {
    char payload[70000];
};

void heapExhaustion() {
    Block* head = nullptr;
    int16_t count = 0;
    blocksConstructed = 0;
    while (count < kMostBlocks) {
        Block* b = new Block;
        if (b == nullptr) break;
        b->payload[0] = 'x';
        b->payload[kBlockBytes - 1] = 'y';
        b->next = head;
        head = b;
        ++count;
    }
    host::printf_user("ran out=%d at least 8=%d constructed all=%d\n", count < kMostBlocks, count >= 8,
                      blocksConstructed == count);
    int16_t intact = 1;
    while (head != nullptr) {
        Block* next = head->next;
        if (head->payload[0] != 'x' || head->payload[kBlockBytes - 1] != 'y') intact = 0;
        delete head;
        head = next;
    }
    host::printf_user("intact=%d\n", intact);
    Block* again = new Block;
    host::printf_user("usable again=%d\n", again != nullptr);
    delete again;
    Oversized* huge = new Oversized;
    host::printf_user("oversized null=%d\n", huge == nullptr);
    delete huge;
}

// ---- start-up, exit, constructor and destructor lists ------------------------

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

void lists() {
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

// ---- faults the host must catch ---------------------------------------------

void unknownSlot() {
    host::printf_user("calling slot %d\n", kUnprovidedSlot);
    host::gate::gateCall(kUnprovidedSlot, 1, 2);
    host::printf_user("slot returned\n");
}

// 1: a %s in the null page; 2: a source past the end of memory; 3: a FILE that
// is no FILE; 4: a destination in the null page; 5: a destination in memory
// that is neither ours nor one of the host's objects.
void badFarPointer(int16_t which) {
    char buffer[16];
    host::printf_user("bad pointer %d\n", which);
    if (which == 1) host::printf_user("[%s]\n", HostPtr(0x10));
    if (which == 2) host::strcpy(buffer, HostPtr(static_cast<host::FarWord>(0xFFFFFFF0u)));
    if (which == 3) host::fgetc(host::HostFile(0x12340));
    if (which == 4) host::gate::gateCall(host::kStrcpy, HostPtr(0x10), "x");
    if (which == 5) host::gate::gateCall(host::kStrcpy, HostPtr(0x01000010), "x");
    host::printf_user("host took it\n");
}

#ifdef TW_IMAGE
__attribute__((noinline)) void runaway() {
    for (;;) asm volatile("");
}

// A write through a far pointer that is not ours, as a corrupted host pointer
// would make it. Near pointers cannot leave our segment.
__attribute__((noinline)) void strayWrite(uint16_t segment, uint16_t offset) {
    asm volatile("movw %w0, %%fs\n\tmovb $0x77, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

// Where the third word sends the stray write: the host's data, the host's own
// objects, the interrupt vectors, a service trap.
struct FarTarget {
    uint16_t segment, offset;
};
constexpr FarTarget kStrayTargets[] = {{0x0100, 0x0010}, {0x3000, 0x0000}, {0x0000, 0x0084}, {0xF000, 0x0017}};
constexpr int16_t kStrayTargetCount = sizeof kStrayTargets / sizeof kStrayTargets[0];

// putc_user('X') through its table entry by hand, without the gate's DS switch.
__attribute__((noinline)) void wrongDataSegment() {
    asm volatile(
        "pushw $0x58\n\t"
        "lcallw *%%es:tw_service_table+%c0\n\t"
        "addw $2, %%sp"
        :
        : "i"(host::kPutcUser * 4)
        : "eax", "ecx", "edx", "memory", "cc");
}

__attribute__((noinline)) void overrun(int16_t level) {
    volatile char frame[256];
    for (uint16_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<char>(level);
    host::putc_user('.');
    if (level < 30000) overrun(static_cast<int16_t>(level + 1));
    host::putc_user(frame[0]);
}

// The offset of a routine of ours, so that a test can check the fault's location.
template <typename Routine>
void reportAddress(const char* what, Routine* routine) {
    host::printf_user("%s at %x\n", what, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(routine)));
}

// INT 21h function 30h (DOS version): the host offers no interrupts of its own.
__attribute__((noinline)) void softwareInterrupt() { asm volatile("movb $0x30, %%ah\n\tint $0x21" ::: "eax", "memory"); }

// A far call to 0100:0000, the host's data segment: no code there.
__attribute__((noinline)) void farJumpIntoData() {
    asm volatile("lcallw $0x0100, $0x0000" ::: "eax", "ecx", "edx", "memory");
}

void imageOnly(int16_t which, int16_t argument) {
    switch (which) {
        case kRunaway: reportAddress("runaway", runaway); runaway(); break;
        case kStrayWrite: {
            if (argument < 1 || argument > kStrayTargetCount) return;
            const FarTarget& target = kStrayTargets[argument - 1];
            reportAddress("strayWrite", strayWrite);
            strayWrite(target.segment, target.offset);
            break;
        }
        case kWrongDataSegment: wrongDataSegment(); break;
        case kStackOverrun: overrun(0); break;
        case kSoftwareInterrupt: reportAddress("softwareInterrupt", softwareInterrupt); softwareInterrupt(); break;
        case kFarJumpIntoData: farJumpIntoData(); break;
        default: return;
    }
    host::printf_user("survived\n");
}
#endif

}  // namespace

void probeRuntime(int16_t b, int16_t c) {
    switch (b) {
        case kGateWords: gateWords(); break;
        case kGateLongs: gateLongs(); break;
        case kGateOwnPointers: gateOwnPointers(); break;
        case kGateHostPointers: gateHostPointers(); break;
        case kGateVarargs: gateVarargs(); break;
        case kGateFiles: gateFiles(); break;
        case kGateCaller: gateCaller(); break;
        case kExitFromDepth:
            descend(1, c);
            host::printf_user("not reached\n");
            break;
        case kPureVirtual: {
            probe::LoudSpeaker speaker;
            speaker.speak();
            host::printf_user("not reached\n");
            break;
        }
        case kHeapExhaustion: heapExhaustion(); break;
        case kLists: lists(); break;
        case kUnknownSlot: unknownSlot(); break;
        case kBadFarPointer: badFarPointer(c); break;
        default:
#ifdef TW_IMAGE
            if (b >= kImageOnlyCases) imageOnly(b, c);
#endif
            break;
    }
}
