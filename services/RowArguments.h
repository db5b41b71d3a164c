// The rows' arguments when compiling: which letter (w word, l long, p pointer)
// a slot's argument has, so that a host's handler that reads an argument its
// row lacks, or reads it as another kind, does not build. Both hosts' typed
// calls (Call<Slot>) check every argument read by these: w for intArg,
// wordArg, charArg and word; l for longArg and dword; p for the string,
// buffer, pointer and FILE readers, pointer and writeTo.
#pragma once
#include <stdint.h>

#include "runtime/ServiceRows.h"

namespace services {

struct RowArguments {
    uint8_t slot;
    const char* letters;
    bool variadic;
};

#define SERVICES_ROW_ARGUMENTS(slot, name, args, result, variadic, Handler) RowArguments{slot, args, variadic},
inline constexpr RowArguments kRowArguments[] = {TARN_SERVICE_ROWS(SERVICES_ROW_ARGUMENTS)};
#undef SERVICES_ROW_ARGUMENTS

// The letter of argument index (from 0) of the slot's row; 0 past its last.
constexpr char argumentLetter(uint8_t slot, int index) {
    for (const RowArguments& row : kRowArguments) {
        if (row.slot != slot) continue;
        for (int i = 0; row.letters[i] != 0; ++i)
            if (i == index) return row.letters[i];
        return 0;
    }
    return 0;
}

// How many fixed arguments the slot's row has.
constexpr int argumentCount(uint8_t slot) {
    int n = 0;
    while (argumentLetter(slot, n) != 0) ++n;
    return n;
}

constexpr bool takesValues(uint8_t slot) {
    for (const RowArguments& row : kRowArguments)
        if (row.slot == slot) return row.variadic;
    return false;
}

// Compiles only when argument Index of Slot's row is a Letter.
template <uint8_t Slot, int Index, char Letter>
constexpr void expectArgument() {
    static_assert(argumentLetter(Slot, Index) != 0,
                  "the handler reads an argument that its row in runtime/ServiceRows.h does not have");
    static_assert(argumentLetter(Slot, Index) == 0 || argumentLetter(Slot, Index) == Letter,
                  "the handler reads an argument as another kind than its row in runtime/ServiceRows.h gives");
}

template <uint8_t Slot>
constexpr void expectValues() {
    static_assert(takesValues(Slot), "the handler reads values after the fixed arguments of a row that has none");
}

}  // namespace services
