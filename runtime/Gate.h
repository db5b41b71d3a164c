// The host service gate: every host call goes through gateCall or gateCallVarargs
// with the slot number and the arguments. The argument types say how each one
// travels: an integer of up to 32 bits (char, int16_t, int, ...) is one 16-bit word,
// as a C int is on the host; a LongArg is a 32-bit long (two words); our own pointers
// and HostPtrs are far pointers (two words).
#pragma once
#include <stdint.h>
#include "runtime/HostPtr.h"
#ifdef TW_IMAGE
#include "runtime/image/ImageLayout.h"
#endif

namespace host {

// A 32-bit argument; int and int32_t are one type in the image, so the width is
// said explicitly. Also the way to pass a %ld value to a formatting service.
struct LongArg {
    int32_t value;
};

namespace gate {

#ifdef TW_IMAGE

// In runtime/image/GateStub.S: pushes count words (words[0] ends up lowest, next to the return
// address), loads DS with hostDataSegment, far-calls slot's table entry, pops the
// words, restores DS and returns DX:AX.
extern "C" uint32_t tw_call_host(uint16_t slot, const uint16_t* words, uint16_t count);
extern "C" uint16_t tw_data_segment();

inline uint16_t* pack(uint16_t* w, LongArg v) {
    w[0] = static_cast<uint16_t>(static_cast<uint32_t>(v.value));
    w[1] = static_cast<uint16_t>(static_cast<uint32_t>(v.value) >> 16);
    return w + 2;
}
inline uint16_t* pack(uint16_t* w, HostPtr p) {
    w[0] = static_cast<uint16_t>(p.raw());
    w[1] = static_cast<uint16_t>(p.raw() >> 16);
    return w + 2;
}
inline uint16_t* pack(uint16_t* w, const void* p) {
    if (p == nullptr) {
        w[0] = 0;
        w[1] = 0;
    } else {
        w[0] = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
        w[1] = tw_data_segment();
    }
    return w + 2;
}
inline uint16_t* pack(uint16_t* w, decltype(nullptr)) {
    w[0] = 0;
    w[1] = 0;
    return w + 2;
}
template <typename T>
inline uint16_t* pack(uint16_t* w, T* p) {
    return pack(w, static_cast<const void*>(p));
}
template <typename T>
inline uint16_t* pack(uint16_t* w, T v) {
    static_assert(sizeof(T) <= 4, "wider integers are passed as LongArg");
    w[0] = static_cast<uint16_t>(static_cast<int16_t>(v));
    return w + 1;
}

template <typename T> constexpr uint16_t wordsOf() { return 1; }
template <> constexpr uint16_t wordsOf<LongArg>() { return 2; }
template <> constexpr uint16_t wordsOf<HostPtr>() { return 2; }
template <> constexpr uint16_t wordsOf<decltype(nullptr)>() { return 2; }
template <typename T> struct WordCount { static constexpr uint16_t value = wordsOf<T>(); };
template <typename T> struct WordCount<T*> { static constexpr uint16_t value = 2; };

template <typename... A>
inline FarWord gateCall(uint8_t slot, A... args) {
    constexpr uint16_t count = (0 + ... + WordCount<A>::value);
    // A call without arguments hands the stub no words at all.
    if constexpr (count == 0) {
        return tw_call_host(slot, nullptr, 0);
    } else {
        uint16_t words[count];
        uint16_t* w = words;
        ((w = pack(w, args)), ...);
        (void)w;
        return tw_call_host(slot, words, count);
    }
}
template <int Fixed, typename... A>
inline FarWord gateCallVarargs(uint8_t slot, A... args) {
    return gateCall(slot, args...);
}

// The far call itself, inline, for a slot known when compiling, a word result
// or none and at most two arguments: the cost of the calls made for each
// character and for each code. Each argument goes as one 32-bit push whether
// it is one word or two (a far pointer or a long, the low word lowest), so two
// arguments are both of two words: the host does not read past what it takes,
// and a call without arguments pushes a word pair it never reads. DS is loaded
// with hostDataSegment straight from the header in the code segment, and
// afterwards with our own data segment from the header's data-block pointer,
// which is how the entries find it too; the slot's entry is read through SS,
// which is always our data segment. The host keeps SI, DI, BP and
// DS and leaves the direction flag clear, as Borland code does, but may clobber
// the rest and every upper half (all told to the compiler, EBP included, so a
// function that needs a frame pointer cannot make an inline call) and
// ES, which our code never uses (the image is built without string
// instructions outside the memory routines, which load ES themselves); and it
// may read and write our memory through the pointers it is given.
#define TW_GATE_FAR_CALL(pushes, drop)                                       \
    pushes                                                                   \
    "movw %%cs:%c[hostDs], %%ds\n\t"                                         \
    "lcallw *%%ss:tw_service_table+%c[entry]\n\t" drop                       \
    "movw %%cs:%c[ownDs], %%ds"
#define TW_GATE_CONSTANTS \
    [hostDs] "i"(TW_HEADER_HOST_DATA_SEGMENT), [ownDs] "i"(TW_HEADER_DATA_SEGMENT_WORD), [entry] "i"(Slot * 4)
#define TW_GATE_CLOBBERS "ebx", "ecx", "edx", "esi", "edi", "ebp", "cc", "memory"
// One byte of a file read in a run: fgetc into SI, then feof into AX, in one
// gate frame (the host's DS loaded once for both, so feof's file is read
// through SS).
#define TW_GATE_READ_STEP                                   \
    "pushl %[file]\n\t"                                     \
    "movw %%cs:%c[hostDs], %%ds\n\t"                        \
    "lcallw *%%ss:tw_service_table+%c[fgetc]\n\t"           \
    "popl %%ecx\n\t"                                        \
    "movw %%ax, %%si\n\t"                                   \
    "pushl %%ss:%[file]\n\t"                                \
    "lcallw *%%ss:tw_service_table+%c[feof]\n\t"            \
    "popl %%ecx\n\t"                                        \
    "movw %%cs:%c[ownDs], %%ds\n\t"

// The argument may be in memory: it is pushed before anything else, so an
// address relative to ESP still holds.
template <uint8_t Slot>
__attribute__((always_inline)) inline uint16_t farCall(uint32_t first) {
    uint16_t ax;
    __asm__ volatile(TW_GATE_FAR_CALL("pushl %[first]\n\t", "popl %%ecx\n\t")
                     : "=a"(ax) : [first] "rmi"(first), TW_GATE_CONSTANTS : TW_GATE_CLOBBERS);
    return ax;
}

// Two values need two registers, and the host may clobber all of them: so they
// travel in EBX and ECX, which the call clobbers anyway.
template <uint8_t Slot>
__attribute__((always_inline)) inline uint16_t farCall(uint32_t first, uint32_t second) {
    uint16_t ax;
    __asm__ volatile(TW_GATE_FAR_CALL("pushl %[second]\n\tpushl %[first]\n\t", "addw $8, %%sp\n\t")
                     : "=a"(ax), [first] "+b"(first), [second] "+c"(second)
                     : TW_GATE_CONSTANTS
                     : "edx", "esi", "edi", "ebp", "cc", "memory");
    return ax;
}

// Two calls in a row with the same argument of two words (fgetc, then feof of
// the same file): the host's DS loaded once for both. The argument is pushed
// afresh for the second call, as the host may change its argument slots; it is
// read through SS, as DS is the host's then. The first result waits in SI,
// which the host keeps.
// The argument is taken where it lies, so that it is not copied for the call.
template <uint8_t First, uint8_t Second>
__attribute__((always_inline)) inline uint16_t farCallPair(const HostPtr& argument, uint16_t& firstResult) {
    static_assert(sizeof(HostPtr) == 4, "a far pointer is pushed as one 32-bit word");
    uint16_t ax, si;
    __asm__ volatile("pushl %[argument]\n\t"
                     "movw %%cs:%c[hostDs], %%ds\n\t"
                     "lcallw *%%ss:tw_service_table+%c[first]\n\t"
                     "popl %%ecx\n\t"
                     "movw %%ax, %%si\n\t"
                     "pushl %%ss:%[argument]\n\t"
                     "lcallw *%%ss:tw_service_table+%c[second]\n\t"
                     "popl %%ecx\n\t"
                     "movw %%cs:%c[ownDs], %%ds"
                     : "=&a"(ax), "=&S"(si)
                     : [argument] "m"(argument), [hostDs] "i"(TW_HEADER_HOST_DATA_SEGMENT),
                       [ownDs] "i"(TW_HEADER_DATA_SEGMENT_WORD), [first] "i"(First * 4), [second] "i"(Second * 4)
                     : "ebx", "ecx", "edx", "edi", "ebp", "cc", "memory");
    firstResult = si;
    return ax;
}

// A run of text from a file to the caller, the display's common case, with
// the loop's state in the registers the host keeps: fgetc and feof of the file
// in one gate frame (as farCallPair), then putc_user of the byte, for as long
// as the file goes on, the poll count (counted down a byte) does not reach 0,
// the byte is from the space up with its bit clear in stopBits, and column is
// below lastColumn (it goes up by one a byte sent). The byte that ends the run
// is read and counted but not sent; it is left in c. SI holds the byte, DI the
// bits (addressed through DI alone, as the host may change the upper half of
// EDI), BP the column. The byte goes to putc_user as a word from 0 to 255.
template <uint8_t Fgetc, uint8_t Feof, uint8_t Putc>
__attribute__((always_inline)) inline uint16_t textRun(const HostPtr& file, const uint8_t* stopBits,
                                                       uint16_t& untilPoll, int16_t& column, int16_t lastColumn,
                                                       int16_t& c) {
    static_assert(sizeof(HostPtr) == 4, "a far pointer is pushed as one 32-bit word");
    uint16_t ax, si;
    uint32_t bits = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(stopBits));
    __asm__ volatile("movw %[column], %%bp\n\t"
                     "jmp 3f\n"
                     "1:\n\t"
                     "incw %%bp\n\t"
                     "pushl %%esi\n\t"
                     "movw %%cs:%c[hostDs], %%ds\n\t"
                     "lcallw *%%ss:tw_service_table+%c[putc]\n\t"
                     "popl %%ecx\n\t"
                     "movw %%cs:%c[ownDs], %%ds\n"
                     "3:\n\t"
                     TW_GATE_READ_STEP
                     "testw %%ax, %%ax\n\t"
                     "jnz 2f\n\t"
                     "decw %[untilPoll]\n\t"
                     "jz 2f\n\t"
                     "cmpw $0x20, %%si\n\t"
                     "jl 2f\n\t"
                     "btw %%si, (%%di)\n\t"
                     "jc 2f\n\t"
                     "cmpw %[lastColumn], %%bp\n\t"
                     "jl 1b\n"
                     "2:\n\t"
                     "movw %%bp, %[column]"
                     : "=&a"(ax), "=&S"(si), "+D"(bits), [untilPoll] "+m"(untilPoll), [column] "+m"(column)
                     : [file] "m"(file), [lastColumn] "m"(lastColumn), [hostDs] "i"(TW_HEADER_HOST_DATA_SEGMENT),
                       [ownDs] "i"(TW_HEADER_DATA_SEGMENT_WORD), [fgetc] "i"(Fgetc * 4), [feof] "i"(Feof * 4),
                       [putc] "i"(Putc * 4)
                     : "ebx", "ecx", "edx", "ebp", "cc", "memory");
    c = static_cast<int16_t>(si);
    return ax;
}

// A run of a code's digits from a file into a buffer (host::readDigits), as
// textRun: fgetc and feof in one gate frame, then, while one byte is held,
// the introducer's test, else, unless the byte is the separator, isdigit of
// it; the byte appended while the count held is below capacity. SI holds the
// byte, DI the buffer, BP the count (the byte stored through BP and DI, which
// address our data segment through SS). The result: 0 for a byte left as
// read, 1 at the end, 2 for a byte isdigit said no to.
template <uint8_t Fgetc, uint8_t Feof, uint8_t Isdigit, char Introducer, char Separator>
__attribute__((always_inline)) inline uint16_t digitRun(const HostPtr& file, uint16_t& untilPoll, char* data,
                                                        uint16_t& length, uint16_t capacity, int16_t& c) {
    static_assert(sizeof(HostPtr) == 4, "a far pointer is pushed as one 32-bit word");
    uint16_t ax, si;
    uint32_t buffer = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
    // On the stack for the loop: every register but ESP is in use.
    uint16_t held = length;
    __asm__ volatile("movw %[length], %%bp\n\t"
                     "jmp 3f\n"
                     "1:\n\t"
                     "movw %%si, %%ax\n\t"
                     "movb %%al, (%%bp,%%di)\n\t"
                     "incw %%bp\n"
                     "3:\n\t"
                     TW_GATE_READ_STEP
                     "testw %%ax, %%ax\n\t"
                     "jnz 4f\n\t"
                     "decw %[untilPoll]\n\t"
                     "jz 2f\n\t"
                     "testw %%si, %%si\n\t"
                     "js 2f\n\t"
                     "cmpw %[capacity], %%bp\n\t"
                     "jae 2f\n\t"
                     "cmpw $1, %%bp\n\t"
                     "je 5f\n\t"
                     "cmpw %[separator], %%si\n\t"
                     "je 1b\n\t"
                     "pushl %%esi\n\t"
                     "movw %%cs:%c[hostDs], %%ds\n\t"
                     "lcallw *%%ss:tw_service_table+%c[isdigit]\n\t"
                     "popl %%ecx\n\t"
                     "movw %%cs:%c[ownDs], %%ds\n\t"
                     "testw %%ax, %%ax\n\t"
                     "jnz 1b\n\t"
                     "movw $2, %%ax\n\t"
                     "jmp 2f\n"
                     "5:\n\t"
                     "cmpw %[introducer], %%si\n\t"
                     "je 1b\n\t"
                     "jmp 2f\n"
                     "4:\n\t"
                     "movw $1, %%ax\n"
                     "2:\n\t"
                     "movw %%bp, %[length]"
                     : "=&a"(ax), "=&S"(si), "+D"(buffer), [untilPoll] "+m"(untilPoll), [length] "+m"(held)
                     : [file] "m"(file), [capacity] "m"(capacity),
                       [separator] "i"(static_cast<uint8_t>(Separator)),
                       [introducer] "i"(static_cast<uint8_t>(Introducer)),
                       [hostDs] "i"(TW_HEADER_HOST_DATA_SEGMENT), [ownDs] "i"(TW_HEADER_DATA_SEGMENT_WORD),
                       [fgetc] "i"(Fgetc * 4), [feof] "i"(Feof * 4), [isdigit] "i"(Isdigit * 4)
                     : "ebx", "ecx", "edx", "ebp", "cc", "memory");
    length = held;
    c = static_cast<int16_t>(si);
    return ax;
}

#undef TW_GATE_FAR_CALL
#undef TW_GATE_CONSTANTS
#undef TW_GATE_CLOBBERS

// Our data segment, as the compiler's code keeps it in DS.
inline uint16_t dataSegment() {
    uint16_t ds;
    __asm__("movw %%ds, %0" : "=r"(ds));
    return ds;
}

inline uint32_t dwordOf(HostPtr p) { return p.raw(); }
inline uint32_t dwordOf(LongArg v) { return static_cast<uint32_t>(v.value); }
__attribute__((always_inline)) inline uint32_t dwordOf(const void* p) {
    return p == nullptr ? 0
                        : (static_cast<uint32_t>(dataSegment()) << 16) |
                              static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// The arguments that travel as two words: far pointers (ours too) and longs.
template <typename T> struct IsHostDword { static constexpr bool value = false; };
template <> struct IsHostDword<HostPtr> { static constexpr bool value = true; };
template <> struct IsHostDword<LongArg> { static constexpr bool value = true; };
template <typename T> struct IsHostDword<T*> { static constexpr bool value = true; };

// Two integers of one word each as one 32-bit push: the first lowest.
template <typename A, typename B>
__attribute__((always_inline)) inline uint32_t wordPair(A first, B second) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(second))) << 16) |
           static_cast<uint16_t>(static_cast<int16_t>(first));
}

// A call of a slot known when compiling whose result is a word, nothing or a
// pointer into our own segment (whose offset is never 0): inline for no
// argument, one or two words (integers), or one or two pointers or longs; through
// tw_call_host for anything else. Only AX is taken from the host.
template <uint8_t Slot, typename... A>
__attribute__((always_inline)) inline uint16_t callForWord(A... args) {
    constexpr uint16_t count = (0 + ... + WordCount<A>::value);
    if constexpr (sizeof...(A) == 0) {
        return farCall<Slot>(0);
    } else if constexpr (sizeof...(A) == 1 && count == 1) {
        return farCall<Slot>(static_cast<uint32_t>(static_cast<int16_t>(args))...);
    } else if constexpr (sizeof...(A) == 2 && count == 2) {
        return farCall<Slot>(wordPair(args...));
    } else if constexpr ((sizeof...(A) == 1 || sizeof...(A) == 2) && (IsHostDword<A>::value && ...)) {
        return farCall<Slot>(dwordOf(args)...);
    } else {
        return static_cast<uint16_t>(gateCall(Slot, args...));
    }
}

// A far pointer result that points into our own segment, as a near pointer.
inline char* ownPointer(FarWord r) {
    return r == 0 ? nullptr : reinterpret_cast<char*>(static_cast<uintptr_t>(r & 0xFFFF));
}

#else  // native

// The service table that the stand-in host fills in; defined with the plug-in header.
extern "C" void* tw_native_service_table[256];

inline uintptr_t widen(LongArg v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v.value)); }
inline uintptr_t widen(HostPtr p) { return p.raw(); }
inline uintptr_t widen(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline uintptr_t widen(decltype(nullptr)) { return 0; }
template <typename T>
inline uintptr_t widen(T* p) { return reinterpret_cast<uintptr_t>(p); }
template <typename T>
inline uintptr_t widen(T v) {
    static_assert(sizeof(T) <= 4, "wider integers are passed as LongArg");
    return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int16_t>(v)));
}
template <typename T> using Widened = uintptr_t;

// Natively each slot is a function taking every argument as one uintptr_t.
template <typename... A>
inline FarWord gateCall(uint8_t slot, A... args) {
    using Fn = uintptr_t (*)(Widened<A>...);
    return reinterpret_cast<Fn>(tw_native_service_table[slot])(widen(args)...);
}
// Variadic slots take their Fixed leading arguments, then "...", every variadic
// argument again one uintptr_t.
template <int Fixed, typename... A>
inline FarWord gateCallVarargs(uint8_t slot, A... args) {
    static_assert(Fixed == 1 || Fixed == 2, "printf_user has one fixed argument, sprintf two");
    if constexpr (Fixed == 1) {
        using Fn = uintptr_t (*)(uintptr_t, ...);
        return reinterpret_cast<Fn>(tw_native_service_table[slot])(widen(args)...);
    } else {
        using Fn = uintptr_t (*)(uintptr_t, uintptr_t, ...);
        return reinterpret_cast<Fn>(tw_native_service_table[slot])(widen(args)...);
    }
}

// A slot known when compiling goes the same way as any other natively, with
// the whole result (a pointer result is a native pointer here).
template <uint8_t Slot, typename... A>
inline FarWord callForWord(A... args) {
    return gateCall(Slot, args...);
}

inline char* ownPointer(FarWord r) { return reinterpret_cast<char*>(r); }

#endif

}  // namespace gate
}  // namespace host
