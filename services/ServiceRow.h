// A row of the host service table (runtime/ServiceRows.h) as a host keeps it:
// slot, name, argument letters, result, whether values follow the fixed
// arguments, and the host's own handler. The stand-in host and TWDOS expand
// the rows into a table of these, each with its own handler type.
#pragma once
#include <stdint.h>

#include "runtime/ServiceRows.h"

namespace services {

// A row's argument letters (w word, l long, p pointer), iterable as text.
class ArgLetters {
public:
    constexpr ArgLetters(const char* letters) : letters_(letters) {}   // NOLINT: a row's literal
    constexpr uint16_t size() const {
        uint16_t n = 0;
        while (letters_[n] != 0) ++n;
        return n;
    }
    constexpr char operator[](uint16_t i) const { return letters_[i]; }
    constexpr const char* begin() const { return letters_; }
    constexpr const char* end() const { return letters_ + size(); }

private:
    const char* letters_;
};

// The stack words of one argument: a word takes one, a long or a far pointer two.
constexpr uint16_t wordsOf(char letter) { return letter == 'w' ? 1 : 2; }

template <typename Handler>
struct ServiceRow {
    uint8_t slot;
    const char* name;
    ArgLetters args;
    host::ServiceResult result;
    bool variadic;   // values follow the fixed arguments
    Handler handler;
};

}  // namespace services
