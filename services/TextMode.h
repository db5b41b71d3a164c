// Reading a file as the DOS C library reads it in text mode: a CR that a LF
// follows comes out as the LF alone; any other CR stays. Binary mode gives
// every byte as it is.
#pragma once
#include <stdint.h>

namespace services {

constexpr int16_t kNoByte = -1;      // the end of the file
constexpr int16_t kReadFailed = -2;  // a read error

// The next byte through source, which gives next(lookAhead) (a byte, kNoByte
// or kReadFailed; lookAhead for the byte after a CR, whose end is not yet the
// file's end for the reader) and putBack(c) for that byte when it is no LF.
template <typename Source>
int16_t readTextModeByte(Source& source, bool textMode) {
    const int16_t c = source.next(false);
    if (!textMode || c != '\r') return c;
    const int16_t after = source.next(true);
    if (after == '\n') return after;
    // The CR is not given out alone when the read of its pair failed.
    if (after == kReadFailed) return kReadFailed;
    if (after != kNoByte) source.putBack(after);
    return c;
}

}  // namespace services
