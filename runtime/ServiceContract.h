// The plug-in's side of the service contract. Every service function calls
// its slot through call, callForWord or callVarargs below, which check when
// compiling that the arguments have the shapes the slot's row in ServiceRows.h
// gives (w an integer, l a LongArg, p a pointer or HostPtr), that a word-only
// call does not drop the high word of a long result, and that values follow
// only the fixed arguments of a variadic row, then hand the call to the gate
// unchanged. So neither the row nor a call can change its arguments alone.
#pragma once
#include <stdint.h>

#include "runtime/Gate.h"
#include "runtime/HostPtr.h"
#include "runtime/ServiceRows.h"

namespace host {
namespace contract {

struct Row {
    const char* args;
    ServiceResult result;
    bool variadic;
    bool provided;
};

// A slot's row; only ever evaluated when compiling.
constexpr Row rowOf(uint8_t slot) {
#define TW_CONTRACT_ROW(rowSlot, name, args, result, variadic, Handler) \
    if (slot == rowSlot) return Row{args, ServiceResult::result, variadic, true};
    TARN_SERVICE_ROWS(TW_CONTRACT_ROW)
#undef TW_CONTRACT_ROW
    return Row{"", ServiceResult::None, false, false};
}

// The row's letter of an argument type; '?' for a type the gate does not pass.
template <typename T> struct ArgLetter { static constexpr char value = '?'; };
template <typename T> struct ArgLetter<T*> { static constexpr char value = 'p'; };
template <> struct ArgLetter<HostPtr> { static constexpr char value = 'p'; };
template <> struct ArgLetter<decltype(nullptr)> { static constexpr char value = 'p'; };
template <> struct ArgLetter<LongArg> { static constexpr char value = 'l'; };
// Integers travel as one word, as a C int does on the host.
template <> struct ArgLetter<bool> { static constexpr char value = 'w'; };
template <> struct ArgLetter<char> { static constexpr char value = 'w'; };
template <> struct ArgLetter<signed char> { static constexpr char value = 'w'; };
template <> struct ArgLetter<unsigned char> { static constexpr char value = 'w'; };
template <> struct ArgLetter<short> { static constexpr char value = 'w'; };
template <> struct ArgLetter<unsigned short> { static constexpr char value = 'w'; };
template <> struct ArgLetter<int> { static constexpr char value = 'w'; };
template <> struct ArgLetter<unsigned int> { static constexpr char value = 'w'; };

constexpr uint16_t lengthOf(const char* s) {
    uint16_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// True when the first fixed of the arguments A have the row's letters, the
// row has no more, and every argument after them is one the gate passes.
template <typename... A>
constexpr bool argumentsFit(const char* args, uint16_t fixed) {
    constexpr char letters[] = {ArgLetter<A>::value..., '\0'};
    if (sizeof...(A) < fixed || lengthOf(args) != fixed) return false;
    for (uint16_t i = 0; i < sizeof...(A); ++i) {
        if (letters[i] == '?') return false;
        if (i < fixed && letters[i] != args[i]) return false;
    }
    return true;
}

template <uint8_t Slot, typename... A>
constexpr bool takes() {
    constexpr Row row = rowOf(Slot);
    return row.provided && !row.variadic && argumentsFit<A...>(row.args, sizeof...(A));
}

template <uint8_t Slot, typename... A>
__attribute__((always_inline)) inline FarWord call(A... args) {
    static_assert(takes<Slot, A...>(), "the arguments differ from this service's row in runtime/ServiceRows.h");
    return gate::gateCall(Slot, args...);
}

// In the image only AX comes back: for a result that is a word, nothing or one
// of our own pointers.
template <uint8_t Slot, typename... A>
__attribute__((always_inline)) inline auto callForWord(A... args) {
    static_assert(takes<Slot, A...>(), "the arguments differ from this service's row in runtime/ServiceRows.h");
    static_assert(rowOf(Slot).result != ServiceResult::Long, "a long result needs DX too: use call");
    return gate::callForWord<Slot>(args...);
}

// The row's fixed arguments, then the values.
template <uint8_t Slot, typename... A>
__attribute__((always_inline)) inline FarWord callVarargs(A... args) {
    constexpr Row row = rowOf(Slot);
    constexpr uint16_t fixed = lengthOf(row.args);
    static_assert(row.provided && row.variadic && argumentsFit<A...>(row.args, fixed),
                  "the arguments differ from this service's row in runtime/ServiceRows.h");
    return gate::gateCallVarargs<fixed>(Slot, args...);
}

}  // namespace contract
}  // namespace host
