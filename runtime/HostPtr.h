// A pointer into the host's memory (records, directory strings, getenv results,
// FILE objects). Natively a plain pointer; in the image a segment:offset pair that
// near code cannot dereference, so it is only ever read through the accessors below.
#pragma once
#include <stdint.h>

namespace host {

#ifdef TW_IMAGE
using FarWord = uint32_t;   // what a host call returns: DX:AX
#else
using FarWord = uintptr_t;  // natively every service result is one native word
#endif

class HostPtr {
public:
    constexpr HostPtr() : raw_(0) {}
    constexpr explicit HostPtr(FarWord raw) : raw_(raw) {}
    constexpr FarWord raw() const { return raw_; }
    constexpr bool isNull() const { return raw_ == 0; }
    // The pointer moved on by a byte count that stays inside one object.
    HostPtr plus(uint16_t bytes) const;
private:
    FarWord raw_;
};

// Reads through a host pointer without any host call.
uint8_t peekByte(HostPtr p, uint16_t offset);
uint16_t peekWord(HostPtr p, uint16_t offset);
HostPtr peekFarPointer(HostPtr p, uint16_t offset);
// Copies at most size - 1 characters of the string at p into out and terminates it;
// returns the length copied. A null p gives an empty string.
uint16_t copyString(HostPtr p, char* out, uint16_t size);

// A FILE object of the host's C library.
using HostFile = HostPtr;

}  // namespace host
