// Runtime probe: the ways a run ends early. pluginExit from depth, the
// pure-virtual handler, the heap running out, and bad calls the host must
// refuse. The cases from kImageOnlyCases on provoke faults that only the
// emulated host can catch (a runaway, a stray write, a wrong DS at a host call,
// a stack overrun, an INT, a jump into data); natively they would hang or crash
// the test process.
#include <stddef.h>

#include "runtime/Gate.h"
#include "runtime/Heap.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "runtime/Runtime.h"
#include "runtime/ServiceSlots.h"
#include "tests/probe/ProbeRuntimeCases.h"

#ifdef TW_IMAGE
#include "runtime/image/ImageRuntime.h"
#endif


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

using namespace probe;
using host::HostPtr;

constexpr uint8_t kUnprovidedSlot = 200;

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

void exhaustHeap() {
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


void callUnknownSlot() {
    host::printf_user("calling slot %d\n", kUnprovidedSlot);
    host::gate::gateCall(kUnprovidedSlot, 1, 2);
    host::printf_user("slot returned\n");
}

// 1: a %s in the null page; 2: a source past the end of memory; 3: a FILE that
// is no FILE; 4: a destination in the null page; 5: a destination in memory
// that is neither ours nor one of the host's objects.
void passBadPointer(int16_t which) {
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
// objects, the interrupt vectors, a service trap, our own code (segment 0
// stands for our code segment).
struct FarTarget {
    uint16_t segment, offset;
};
constexpr FarTarget kStrayTargets[] = {
    {0x0100, 0x0010}, {0x3000, 0x0000}, {0x0000, 0x0084}, {0xF000, 0x0017}, {0x0000, 0x0100},
};
constexpr int16_t kOwnCodeTarget = 5;
constexpr int16_t kStrayTargetCount = sizeof kStrayTargets / sizeof kStrayTargets[0];

// putc_user('X') through its table entry by hand, without the gate's DS switch.
__attribute__((noinline)) void wrongDataSegment() {
    asm volatile(
        "pushw $0x58\n\t"
        "lcallw *%%ss:tw_service_table+%c0\n\t"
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

// A far call to 0100:0000, the host's data segment, or with a nonzero argument
// to the start of our own data segment: no code in either.
__attribute__((noinline)) void farJumpIntoData(int16_t ownData) {
    if (ownData == 0) {
        asm volatile("lcallw $0x0100, $0x0000" ::: "eax", "ecx", "edx", "memory");
        return;
    }
    const uint32_t target = static_cast<uint32_t>(tw_data_segment()) << 16;
    asm volatile("pushl %0\n\tlcallw *(%%esp)\n\taddl $4, %%esp" : : "r"(target) : "eax", "ecx", "edx", "memory");
}

void provokeFault(int16_t which, int16_t argument) {
    switch (which) {
        case kRunaway: reportAddress("runaway", runaway); runaway(); break;
        case kStrayWrite: {
            if (argument < 1 || argument > kStrayTargetCount) return;
            const FarTarget& target = kStrayTargets[argument - 1];
            const uint16_t segment = argument == kOwnCodeTarget ? tw_code_segment() : target.segment;
            reportAddress("strayWrite", strayWrite);
            strayWrite(segment, target.offset);
            break;
        }
        case kWrongDataSegment: wrongDataSegment(); break;
        case kStackOverrun: overrun(0); break;
        case kSoftwareInterrupt: reportAddress("softwareInterrupt", softwareInterrupt); softwareInterrupt(); break;
        case kFarJumpIntoData: farJumpIntoData(argument); break;
        default: return;
    }
    host::printf_user("survived\n");
}
#endif

}  // namespace

namespace probe {

void exitFromDepth(int16_t depth) {
    descend(1, depth);
    host::printf_user("not reached\n");
}

void pureVirtualCall() {
    LoudSpeaker speaker;
    speaker.speak();
    host::printf_user("not reached\n");
}

void heapExhaustion() { exhaustHeap(); }
void unknownSlot() { callUnknownSlot(); }
void badFarPointer(int16_t which) { passBadPointer(which); }
#ifdef TW_IMAGE
void imageOnly(int16_t which, int16_t argument) { provokeFault(which, argument); }
#endif

}  // namespace probe
