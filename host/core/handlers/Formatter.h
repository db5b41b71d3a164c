// The host's formatted printing (printf_user, sprintf) on the stand-in host:
// the formatter both hosts share (services/Formatter.h) over the call's values,
// giving the text and the values it took, for the call log.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/Guest.h"

namespace tarn {

class Formatter {
public:
    // A value the format took, for the call log: a number (also a * width or
    // precision), a character, a string or a null string.
    struct ShownValue {
        enum Kind : std::uint8_t { Number, Character, String, Null } kind;
        std::int64_t number = 0;   // also the character
        std::string text;
    };
    struct Result {
        std::string text;
        std::vector<ShownValue> shownValues;   // each value taken, in order
    };
    // readString(p, max) reads a %s argument of at most max bytes (a null one is
    // printed "(null)", as the DOS library does).
    static Result format(std::string_view format, VarArgs& values, const std::function<std::string(Addr, std::size_t)>& readString);
};

}  // namespace tarn
