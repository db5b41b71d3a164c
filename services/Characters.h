// The C library's character and number reading as the host's 16-bit library
// has them: isdigit, isxdigit, toupper on an int, isspace for atoi, and atoi
// itself, whose int wraps at 16 bits.
#pragma once
#include <stdint.h>

namespace services {

constexpr bool isDigit(int16_t c) { return c >= '0' && c <= '9'; }
constexpr bool isHexDigit(int16_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr int16_t toUpper(int16_t c) { return (c >= 'a' && c <= 'z') ? static_cast<int16_t>(c - 'a' + 'A') : c; }
constexpr char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi of the n bytes at text: blanks, a sign, digits; overflow wraps.
template <typename Size>
uint16_t atoiValue(const char* text, Size n) {
    Size i = 0;
    while (i < n && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint16_t value = 0;
    while (i < n && isDigit(text[i])) value = static_cast<uint16_t>(value * 10 + (text[i++] - '0'));
    if (negative) value = static_cast<uint16_t>(0u - value);
    return value;
}

}  // namespace services
