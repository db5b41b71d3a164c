// A test of one bit in a string of bits (bit n is bit n % 8 of byte n / 8), for
// the lookups made once a character. In the image it is one BT instruction, where
// the compiler's shifts and masks take seven.
#pragma once
#include <stdint.h>

namespace runtime {

template <uint16_t Bytes>
inline bool bitIsSet(const uint8_t (&bits)[Bytes], uint8_t index) {
    static_assert(Bytes * 8 >= 256, "every byte value has its bit");
#ifdef TW_IMAGE
    bool set;
    __asm__("btl %k[index], %[bits]" : "=@ccc"(set) : [bits] "m"(bits), [index] "r"(static_cast<uint32_t>(index)));
    return set;
#else
    return (bits[index >> 3] & (1u << (index & 7))) != 0;
#endif
}

}  // namespace runtime
