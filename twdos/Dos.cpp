#include "twdos/Dos.h"

namespace twdos {

namespace {

constexpr uint8_t kDosInterrupt = 0x21;
constexpr uint8_t kKeyboardInterrupt = 0x16;

enum DosFunction : uint8_t {
    kSetTransferArea = 0x1A,
    kCreate = 0x3C,
    kOpen = 0x3D,
    kClose = 0x3E,
    kRead = 0x3F,
    kWrite = 0x40,
    kDelete = 0x41,
    kSeek = 0x42,
    kAttributes = 0x43,
    kAllocate = 0x48,
    kRelease = 0x49,
    kFindFirst = 0x4E,
    kFindNext = 0x4F,
};

constexpr uint8_t kVideoInterrupt = 0x10;
enum VideoFunction : uint8_t {
    kSetCursor = 0x02,
    kScrollUp = 0x06,
};
constexpr uint16_t kBlankAttribute = 0x07;    // light grey on black
constexpr uint16_t kLowerRightCorner = 0x184F;   // row 24, column 79
constexpr uint16_t kUpperLeftCorner = 0x0000;

enum KeyboardFunction : uint8_t {
    kReadKey = 0x00,
    kKeyStatus = 0x01,
    kStoreKey = 0x05,
};

// The BIOS data area's keyboard buffer: head and tail offsets, and the
// buffer's own bounds (all offsets in segment 0040h).
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBufferHead = 0x1A;
constexpr uint16_t kBufferTail = 0x1C;
constexpr uint16_t kBufferStart = 0x80;
constexpr uint16_t kBufferEnd = 0x82;

// Puts the function number in AH and keeps AL, where some functions expect a subfunction: function
// 3Dh with ax = 2 is sent as 3D02h. The registers are passed by value, so the caller's copy
// changes only if it assigns the result.
CpuRegisters call(uint8_t function, CpuRegisters r = CpuRegisters{}) {
    r.ax = static_cast<uint16_t>((function << 8) | (r.ax & 0x00FF));
    twdos_interrupt(kDosInterrupt, &r);
    return r;
}

bool failed(const CpuRegisters& r) { return (r.flags & dos::kCarryFlag) != 0; }
// Meaningful only after failed has returned true, as AX otherwise holds the result. Error 2
// becomes -2, which cannot be mistaken for a handle or a count.
int16_t errorOf(const CpuRegisters& r) { return static_cast<int16_t>(-static_cast<int16_t>(r.ax)); }

// Sets DS:DX, where DOS expects paths as well as data buffers, and leaves the other registers
// zero. Several callers depend on those zeros.
CpuRegisters withPath(Far path) {
    CpuRegisters r{};
    r.dx = path.offset;
    r.ds = path.segment;
    return r;
}

// Function 3Fh or 40h: the bytes moved, or minus the DOS error code.
int32_t transfer(uint8_t function, uint16_t handle, Far buffer, uint16_t count) {
    CpuRegisters r = withPath(buffer);
    r.bx = handle;
    r.cx = count;
    r = call(function, r);
    // The count is widened from an unsigned word, so 40000 bytes stay positive; 16 bits would make
    // them look like an error. Fewer bytes than requested is not a failure: a read may meet the
    // end of the file and a write a full disk.
    return failed(r) ? errorOf(r) : static_cast<int32_t>(r.ax);
}

}  // namespace

// Copies at most capacity - 1 bytes and always adds a terminator, so a longer string is cut. The
// result is the length without the terminator; with a capacity of 0 nothing is written at all.
uint16_t farString(char* to, uint16_t capacity, Far from) {
    if (capacity == 0) return 0;
    const uint16_t n = farLength(from, static_cast<uint16_t>(capacity - 1));
    farRead(to, from, n);
    to[n] = 0;
    return n;
}

namespace dos {

int16_t open(Far path, OpenAccess access) {
    CpuRegisters r = withPath(path);
    // The access mode travels in AL, which call preserves.
    r.ax = access;
    r = call(kOpen, r);
    return failed(r) ? errorOf(r) : static_cast<int16_t>(r.ax);
}

// CX stays 0, which asks for a file with normal attributes. An existing file of that name is cut
// to length zero.
int16_t create(Far path) {
    CpuRegisters r = withPath(path);
    r = call(kCreate, r);
    return failed(r) ? errorOf(r) : static_cast<int16_t>(r.ax);
}

void close(uint16_t handle) {
    CpuRegisters r{};
    r.bx = handle;
    call(kClose, r);
}

int32_t read(uint16_t handle, Far buffer, uint16_t count) { return transfer(kRead, handle, buffer, count); }
int32_t write(uint16_t handle, Far buffer, uint16_t count) { return transfer(kWrite, handle, buffer, count); }

int32_t seek(uint16_t handle, int32_t offset, Whence whence) {
    CpuRegisters r{};
    r.ax = whence;
    r.bx = handle;
    // DOS takes the offset as CX:DX. 0x12345 is split into 1 and 0x2345, and -1 into 0xFFFF twice,
    // so seeking backwards works too.
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    r = call(kSeek, r);
    if (failed(r)) return errorOf(r);
    return static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
}

int16_t remove(Far path) {
    const CpuRegisters r = call(kDelete, withPath(path));
    return failed(r) ? errorOf(r) : 0;
}

int16_t attributes(Far path) {
    // AL is 0 from withPath, which makes function 43h read the attributes; 1 would set them.
    const CpuRegisters r = call(kAttributes, withPath(path));
    return failed(r) ? errorOf(r) : static_cast<int16_t>(r.cx & 0x00FF);
}

void setTransferArea(Far area) { call(kSetTransferArea, withPath(area)); }

// Returns 0 for a match and otherwise the positive DOS code, such as 18 for no more files. A test
// for a negative result, as used with open, would miss it.
int16_t findFirst(Far pattern, uint16_t attributes) {
    CpuRegisters r = withPath(pattern);
    r.cx = attributes;
    r = call(kFindFirst, r);
    return failed(r) ? static_cast<int16_t>(r.ax) : 0;
}

int16_t findNext() {
    const CpuRegisters r = call(kFindNext);
    return failed(r) ? static_cast<int16_t>(r.ax) : 0;
}

uint16_t allocate(uint16_t paragraphs, uint16_t* largest) {
    CpuRegisters r{};
    r.bx = paragraphs;
    r = call(kAllocate, r);
    if (failed(r)) {
        // On failure BX holds the size of the largest free block, in paragraphs of 16 bytes. On
        // success largest is left untouched.
        if (largest) *largest = r.bx;
        return 0;
    }
    return r.ax;
}

void release(uint16_t segment) {
    CpuRegisters r{};
    r.es = segment;
    call(kRelease, r);
}

}  // namespace dos

namespace bios {

void clearScreen() {
    CpuRegisters r{};
    r.ax = kScrollUp << 8;   // AL 0: the whole window
    r.bx = kBlankAttribute << 8;
    r.cx = kUpperLeftCorner;
    r.dx = kLowerRightCorner;
    twdos_interrupt(kVideoInterrupt, &r);
    r = CpuRegisters{};
    r.ax = kSetCursor << 8;   // BH 0: the first page
    r.dx = kUpperLeftCorner;
    twdos_interrupt(kVideoInterrupt, &r);
}

// Function 01h only looks: it sets the zero flag when no key waits and leaves a waiting key in the
// buffer for readKey.
bool keyWaiting() {
    CpuRegisters r{};
    r.ax = kKeyStatus << 8;
    twdos_interrupt(kKeyboardInterrupt, &r);
    return (r.flags & dos::kZeroFlag) == 0;
}

// Waits until a key arrives, so call keyWaiting first where blocking is not wanted. The scan code
// is in the high byte and the character in the low one.
uint16_t readKey() {
    CpuRegisters r{};
    r.ax = kReadKey << 8;
    twdos_interrupt(kKeyboardInterrupt, &r);
    return r.ax;
}

bool storeKey(uint16_t key) {
    CpuRegisters r{};
    r.ax = kStoreKey << 8;
    r.cx = key;
    twdos_interrupt(kKeyboardInterrupt, &r);
    // The BIOS returns 0 in AL when the key was stored and 1 when the buffer was full.
    return (r.ax & 0x00FF) == 0;
}

// Copies the waiting keys, oldest first, without taking them out: head is a local copy and the
// BIOS data area is only read.
uint8_t waitingKeys(uint16_t* keys, uint8_t capacity) {
    const auto at = [](uint16_t offset) { return Far{offset, kBiosDataSegment}; };
    uint16_t head = farWord(at(kBufferHead));
    const uint16_t tail = farWord(at(kBufferTail));
    const uint16_t start = farWord(at(kBufferStart));
    const uint16_t end = farWord(at(kBufferEnd));
    // Refuses pointers that make no sense, so the walk starts inside the buffer.
    if (start >= end || head < start || head >= end) return 0;
    uint8_t n = 0;
    // Equal head and tail mean an empty buffer. The limit of kKeyboardBufferWords ends the loop
    // even if a bad tail is never met.
    while (head != tail && n < capacity && n < kKeyboardBufferWords) {
        keys[n++] = farWord(at(head));
        head = static_cast<uint16_t>(head + 2);
        // The buffer is a ring. With bounds 0x1E and 0x3E, the word after 0x3C is at 0x1E again.
        if (head >= end) head = start;
    }
    return n;
}

}  // namespace bios

}  // namespace twdos
