// How a call log shows bytes: a string in double quotes, a character in
// apostrophes, CR LF and tab as C escapes, a backslash and the quote escaped,
// printable ASCII as it is and every other byte as \xNN.
#pragma once
#include <stdint.h>

namespace services {

constexpr char kStringQuote = '"';
constexpr char kCharQuote = '\'';

// The escaped form of one byte inside the quote, into out (at most four
// bytes); returns its length.
inline uint8_t escapeByte(uint8_t c, char quote, char out[4]) {
    constexpr char kBackslash = '\\';
    constexpr uint8_t kFirstPrintable = 0x20;
    constexpr uint8_t kLastPrintable = 0x7E;
    constexpr const char* kHexDigits = "0123456789abcdef";
    out[0] = kBackslash;
    switch (c) {
        case '\r': out[1] = 'r'; return 2;
        case '\n': out[1] = 'n'; return 2;
        case '\t': out[1] = 't'; return 2;
        default: break;
    }
    if (c == kBackslash || c == static_cast<uint8_t>(quote)) {
        out[1] = static_cast<char>(c);
        return 2;
    }
    if (c >= kFirstPrintable && c <= kLastPrintable) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    out[1] = 'x';
    out[2] = kHexDigits[c >> 4];
    out[3] = kHexDigits[c & 0x0F];
    return 4;
}

// Gives the quoted form of the n bytes to put(const char* piece, uint8_t length).
template <typename Size, typename Put>
void quote(const char* bytes, Size n, char quoteChar, Put put) {
    char piece[4];
    put(&quoteChar, 1);
    for (Size i = 0; i < n; ++i) put(piece, escapeByte(static_cast<uint8_t>(bytes[i]), quoteChar, piece));
    put(&quoteChar, 1);
}

}  // namespace services
