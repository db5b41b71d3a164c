// The ANSI sequences both hosts send the caller for the operations the host
// renders itself (gotoxy_user, setcolor_user, clreol_user, and the form feed
// of printf_user), so that a caller sees the same bytes from either.
#pragma once
#include <stdint.h>

#include "services/PcColours.h"

namespace services {

constexpr char kClearToEndOfLine[] = "\x1b[K";
constexpr char kClearScreenHome[] = "\x1b[2J\x1b[H";
constexpr char kFormFeed = '\f';
// Room for the longest sequence below.
constexpr uint16_t kSequenceBytes = 32;

namespace detail {

inline uint16_t putText(char* out, uint16_t at, const char* text) {
    while (*text != 0) out[at++] = *text++;
    return at;
}

inline uint16_t putDecimal(char* out, uint16_t at, uint32_t v) {
    char digits[10];
    uint16_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out[at++] = digits[--n];
    return at;
}

}  // namespace detail

// gotoxy: CSI row ; column H, a row or column below 1 as 1; its length.
inline uint16_t gotoSequence(int32_t column, int32_t row, char (&out)[kSequenceBytes]) {
    uint16_t at = detail::putText(out, 0, "\x1b[");
    at = detail::putDecimal(out, at, static_cast<uint32_t>(row < 1 ? 1 : row));
    out[at++] = ';';
    at = detail::putDecimal(out, at, static_cast<uint32_t>(column < 1 ? 1 : column));
    out[at++] = 'H';
    return at;
}

// A PC attribute as SGR: reset, bold for the bright bit, blink for the blink
// bit, then the foreground and background in ANSI's order; its length.
inline uint16_t colourSequence(uint8_t attribute, char (&out)[kSequenceBytes]) {
    constexpr uint8_t kBrightBit = 0x08;
    constexpr uint8_t kBlinkBit = 0x80;
    uint16_t at = detail::putText(out, 0, "\x1b[0");
    if (attribute & kBrightBit) at = detail::putText(out, at, ";1");
    if (attribute & kBlinkBit) at = detail::putText(out, at, ";5");
    at = detail::putText(out, at, ";3");
    at = detail::putDecimal(out, at, tarn_colours::kPcToAnsi[attribute & 7]);
    at = detail::putText(out, at, ";4");
    at = detail::putDecimal(out, at, tarn_colours::kPcToAnsi[(attribute >> 4) & 7]);
    out[at++] = 'm';
    return at;
}

// printf_user's text to the caller: a form feed clears the caller's screen.
// send(from, length) gets each piece between them, clear() each form feed.
template <typename Size, typename Send, typename Clear>
void sendClearingAtFormFeeds(const char* text, Size n, Send send, Clear clear) {
    Size from = 0;
    for (Size i = 0; i < n; ++i) {
        if (text[i] != kFormFeed) continue;
        send(text + from, static_cast<Size>(i - from));
        clear();
        from = static_cast<Size>(i + 1);
    }
    send(text + from, static_cast<Size>(n - from));
}

}  // namespace services
