// Register and directory blocks exchanged with the host's interrupt and
// directory-search services, laid out byte for byte as the DOS C library has them.
#pragma once
#include <stdint.h>

namespace host {

// union REGS: eight words, with the byte registers overlaying the first four.
struct Regs {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;

    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void setBh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
};
static_assert(sizeof(Regs) == 16, "union REGS is 16 bytes");

// struct SREGS: int86x loads only ds and es from it.
struct SRegs {
    uint16_t es, cs, ss, ds;
};
static_assert(sizeof(SRegs) == 8, "struct SREGS is 8 bytes");

// The DOS find-first data transfer area (INT 21h functions 4Eh/4Fh).
struct __attribute__((packed)) FindEntry {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
};
static_assert(sizeof(FindEntry) == 43, "find_t is 43 bytes");

enum DosAttribute : uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

}  // namespace host
