// TWDOS's view of the machine: far pointers, software interrupts, and the DOS
// and BIOS functions it serves the plug-in from (INT 21h, 16h, 10h).
#pragma once
#include <stdint.h>

extern "C" {
struct CpuRegisters;
void twdos_interrupt(uint32_t number, CpuRegisters* r);
void twdos_far_copy(uint32_t to, uint32_t from, uint32_t count);
uint32_t twdos_far_strnlen(uint32_t string, uint32_t most);
uint32_t twdos_data_segment();
uint32_t twdos_code_segment();
}

// The registers of a software interrupt, in the order DosCalls.S keeps them.
struct CpuRegisters {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};

namespace twdos {

// A segment:offset pointer, anywhere in the first megabyte.
struct Far {
    uint16_t offset;
    uint16_t segment;

    static Far fromRaw(uint32_t raw) { return Far{static_cast<uint16_t>(raw), static_cast<uint16_t>(raw >> 16)}; }
    uint32_t raw() const { return (static_cast<uint32_t>(segment) << 16) | offset; }
    uint32_t linear() const { return (static_cast<uint32_t>(segment) << 4) + offset; }
    bool isNull() const { return offset == 0 && segment == 0; }
    Far plus(uint16_t n) const { return Far{static_cast<uint16_t>(offset + n), segment}; }
};

inline uint16_t ownSegment() { return static_cast<uint16_t>(twdos_data_segment()); }
inline uint16_t codeSegment() { return static_cast<uint16_t>(twdos_code_segment()); }
// One of our own objects as the plug-in sees it.
inline Far own(const void* p) {
    return Far{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)), ownSegment()};
}

inline void farCopy(Far to, Far from, uint16_t count) {
    if (count != 0) twdos_far_copy(to.raw(), from.raw(), count);
}
inline void farRead(void* to, Far from, uint16_t count) { farCopy(own(to), from, count); }
inline void farWrite(Far to, const void* from, uint16_t count) { farCopy(to, own(from), count); }
inline uint8_t farByte(Far at) {
    uint8_t b = 0;
    farRead(&b, at, 1);
    return b;
}
inline uint16_t farWord(Far at) {
    uint16_t w = 0;
    farRead(&w, at, 2);
    return w;
}
inline void farPutWord(Far at, uint16_t w) { farWrite(at, &w, 2); }
inline uint16_t farLength(Far s, uint16_t most) { return static_cast<uint16_t>(twdos_far_strnlen(s.raw(), most)); }
// Copies a NUL-terminated string of at most capacity - 1 bytes into ours; the length.
uint16_t farString(char* to, uint16_t capacity, Far from);

// DOS through INT 21h. A negative result is minus the DOS error code.
namespace dos {

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;
constexpr uint16_t kDirectionFlag = 0x0400;

enum OpenAccess : uint8_t { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };
enum Whence : uint8_t { kFromStart = 0, kFromHere = 1, kFromEnd = 2 };
enum Error : int16_t { kFileNotFound = 2, kNoMoreFiles = 18 };
constexpr uint16_t kStandardOutput = 1;

int16_t open(Far path, OpenAccess access);
int16_t create(Far path);
void close(uint16_t handle);
int32_t read(uint16_t handle, Far buffer, uint16_t count);
int32_t write(uint16_t handle, Far buffer, uint16_t count);
// The new position, or minus the DOS error code.
int32_t seek(uint16_t handle, int32_t offset, Whence whence);
int16_t remove(Far path);
int16_t attributes(Far path);
void setTransferArea(Far area);
int16_t findFirst(Far pattern, uint16_t attributes);
int16_t findNext();
// A block of paragraphs, or 0; largest gets the biggest block DOS has.
uint16_t allocate(uint16_t paragraphs, uint16_t* largest = nullptr);
void release(uint16_t segment);

}  // namespace dos

// The PC BIOS screen (INT 10h) and keyboard (INT 16h), and the keyboard buffer
// in the BIOS data area.
namespace bios {

constexpr uint8_t kKeyboardBufferWords = 16;   // one slot always stays empty

// Blanks the screen (INT 10h function 06h over the whole 80 x 25 window) and
// puts the cursor at its top left (function 02h, page 0).
void clearScreen();
bool keyWaiting();
uint16_t readKey();
bool storeKey(uint16_t key);
// The key words waiting, oldest first; how many (at most capacity).
uint8_t waitingKeys(uint16_t* keys, uint8_t capacity);

}  // namespace bios

}  // namespace twdos
