// One typed function per host service, named by its role and reaching the host
// through the gate by slot number, its arguments checked against the service's
// row (ServiceContract.h). Integer widths are the host's: int is 16 bits.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "runtime/DosTypes.h"
#include "runtime/HostPtr.h"
#include "runtime/ServiceContract.h"
#include "runtime/ServiceSlots.h"

namespace host {

int32_t long_mul(int32_t a, int32_t b);

HostFile fopen(const char* path, const char* mode);
int16_t fseek(HostFile file, int32_t offset, int16_t whence);
char* fgets(char* buffer, int16_t size, HostFile file);
// Inline, as putc_user: the display reads a file a character at a time.
__attribute__((always_inline)) inline int16_t fgetc(HostFile file) {
    return static_cast<int16_t>(contract::callForWord<kFgetc>(file));
}
int16_t fclose(HostFile file);
uint16_t fread(void* buffer, uint16_t size, uint16_t count, HostFile file);
int16_t setvbuf(HostFile file, char* buffer, int16_t type, uint16_t size);
__attribute__((always_inline)) inline int16_t feof(HostFile file) {
    return static_cast<int16_t>(contract::callForWord<kFeof>(file));
}
// fgetc, then feof of the same file, as the display reads a file: c is fgetc's
// result, feof's is returned. In the image one gate frame holds both calls.
__attribute__((always_inline)) inline int16_t fgetcThenFeof(const HostFile& file, int16_t& c) {
#ifdef TW_IMAGE
    static_assert(contract::takes<kFgetc, HostFile>() && contract::takes<kFeof, HostFile>(),
                  "fgetc and feof take one file");
    uint16_t first = 0;
    const uint16_t atEnd = gate::farCallPair<kFgetc, kFeof>(file, first);
    c = static_cast<int16_t>(first);
    return static_cast<int16_t>(atEnd);
#else
    c = fgetc(file);
    return feof(file);
#endif
}

constexpr int16_t kSeekSet = 0;
constexpr int16_t kSeekCur = 1;
constexpr int16_t kSeekEnd = 2;
constexpr int16_t kIoFullBuffering = 0;
constexpr int16_t kEof = -1;

// Inline: one call for every character the caller is sent, as the byte's value
// from 0 to 255 (as C's putc takes it).
__attribute__((always_inline)) inline void putc_user(char c) {
    contract::callForWord<kPutcUser>(static_cast<uint8_t>(c));
}
void delay(int32_t count);
int16_t menu_function(int16_t number, const char* text);
int16_t wait_key_in(const char* keys);
__attribute__((always_inline)) inline int16_t peek_key() { return static_cast<int16_t>(contract::callForWord<kPeekKey>()); }
void gotoxy_user(int16_t column, int16_t row);
__attribute__((always_inline)) inline void setcolor_user(int16_t attribute) { contract::callForWord<kSetcolorUser>(attribute); }
void clreol_user();

// Inline too: the code handlers classify characters as they come.
__attribute__((always_inline)) inline int16_t isdigit(int16_t c) { return static_cast<int16_t>(contract::callForWord<kIsdigit>(c)); }
__attribute__((always_inline)) inline int16_t isxdigit(int16_t c) {
    return static_cast<int16_t>(contract::callForWord<kIsxdigit>(c));
}
__attribute__((always_inline)) inline int16_t toupper(int16_t c) { return static_cast<int16_t>(contract::callForWord<kToupper>(c)); }

// What readDigits ended at.
enum DigitsEnd : int16_t {
    kDigitsLeft = 0,    // c is left as read: the poll, a read error (-1), a full buffer, no introducer
    kDigitsAtEnd = 1,   // the end of the file
    kDigitsEnded = 2,   // c is no separator, and isdigit called it no digit
};
// Reads file a byte at a time (fgetc, then feof) and appends each byte to data
// (length the count held, below capacity) for as long as the file goes on,
// untilPoll (counted down a byte read) does not reach 0, the byte is no read
// error, it fits, and it is Introducer while one byte is held, or else
// Separator or what isdigit calls a digit (asked for every other byte). The
// byte that ends the run is left in c. In the image the whole run is one loop
// in the gate, its state in registers.
template <char Introducer, char Separator>
__attribute__((always_inline)) inline int16_t readDigits(const HostFile& file, uint16_t& untilPoll, char* data,
                                                        uint16_t& length, uint16_t capacity, int16_t& c) {
    static_assert(contract::takes<kFgetc, HostFile>() && contract::takes<kFeof, HostFile>() &&
                      contract::takes<kIsdigit, uint8_t>(),
                  "fgetc and feof take one file, isdigit one word");
#ifdef TW_IMAGE
    return static_cast<int16_t>(
        gate::digitRun<kFgetc, kFeof, kIsdigit, Introducer, Separator>(file, untilPoll, data, length, capacity, c));
#else
    for (;;) {
        c = fgetc(file);
        if (feof(file) != 0) return kDigitsAtEnd;
        if (--untilPoll == 0 || c < 0 || length >= capacity) return kDigitsLeft;
        if (length == 1) {
            if (c != static_cast<uint8_t>(Introducer)) return kDigitsLeft;
        } else if (c != static_cast<uint8_t>(Separator) && isdigit(static_cast<uint8_t>(c)) == 0) {
            return kDigitsEnded;
        }
        data[length++] = static_cast<char>(c);
    }
#endif
}
// Reads file a byte at a time (fgetc, then feof) and sends each byte to the
// caller (putc_user) for as long as the file goes on, untilPoll (counted down
// a byte read) does not reach 0, the byte is from the space up with its bit
// clear in stopBits (a bit a byte value, 256 bits) and column is below
// lastColumn (one on for each byte sent). The byte that ends the run is read
// and counted but not sent, and left in c; feof's result is returned. In the
// image the whole run is one loop in the gate, its state in registers.
__attribute__((always_inline)) inline int16_t sendTextRun(const HostFile& file, const uint8_t* stopBits,
                                                          uint16_t& untilPoll, int16_t& column, int16_t lastColumn,
                                                          int16_t& c) {
    static_assert(contract::takes<kFgetc, HostFile>() && contract::takes<kFeof, HostFile>() &&
                      contract::takes<kPutcUser, uint8_t>(),
                  "fgetc and feof take one file, putc_user one word");
#ifdef TW_IMAGE
    return static_cast<int16_t>(gate::textRun<kFgetc, kFeof, kPutcUser>(file, stopBits, untilPoll, column,
                                                                          lastColumn, c));
#else
    for (;;) {
        c = fgetc(file);
        const int16_t atEnd = feof(file);
        if (atEnd != 0) return atEnd;
        if (--untilPoll == 0 || c < 0x20 || (stopBits[c >> 3] & (1u << (c & 7))) != 0 || column >= lastColumn)
            return 0;
        ++column;
        putc_user(static_cast<char>(c));
    }
#endif
}

int16_t int86(int16_t interrupt, Regs* in, Regs* out);
int16_t int86x(int16_t interrupt, Regs* in, Regs* out, SRegs* segments);
// The segment and offset of one of our own pointers, for a register pair of int86x.
void splitPointer(const void* p, uint16_t& segment, uint16_t& offset);

uint16_t dos_findfirst(const char* path, uint16_t attributes, FindEntry* entry);
uint16_t dos_findnext(FindEntry* entry);
int16_t unlink(const char* path);
int16_t access(const char* path, int16_t mode);
// Inline, as the ANSI handler reads each code's parameters with them.
__attribute__((always_inline)) inline int16_t atoi(const char* s) { return static_cast<int16_t>(contract::callForWord<kAtoi>(s)); }

HostPtr malloc(uint16_t size);
void free(HostPtr p);
HostPtr getenv(const char* name);

void* memcpy(void* destination, const void* source, uint16_t count);
void* memmove(void* destination, const void* source, uint16_t count);
char* strcpy(char* destination, const char* source);
char* strcpy(char* destination, HostPtr source);
char* strcat(char* destination, const char* source);
char* strchr(const char* s, int16_t c);
char* strrchr(const char* s, int16_t c);
char* strstr(const char* s, const char* wanted);
__attribute__((always_inline)) inline char* strtok(char* s, const char* delimiters) {
    return gate::ownPointer(contract::callForWord<kStrtok>(s, delimiters));
}
uint16_t strlen(const char* s);
char* strupr(char* s);

// Formatted output; the values follow the format: %d %u %x %c take an integer
// (one word), %ld a LongArg, %s one of our strings or a HostPtr.
template <typename... A>
inline int16_t printf_user(const char* format, A... values) {
    return static_cast<int16_t>(contract::callVarargs<kPrintfUser>(format, values...));
}
template <typename... A>
inline int16_t sprintf(char* buffer, const char* format, A... values) {
    return static_cast<int16_t>(contract::callVarargs<kSprintf>(buffer, format, values...));
}

}  // namespace host
