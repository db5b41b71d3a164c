/*
 * Out-of-line service functions that turn C++ arguments into gate calls and narrow the host's
 * answer to the declared type. Each passes its arguments to call or callForWord with a slot
 * number, and the template checks them against that slot's row at compile time. Where a result
 * needs DX as well as AX, as a long or a host pointer does, call is used; callForWord brings back
 * only AX in the image. Pointers into our own memory are rebuilt by ownPointer, while host memory
 * stays typed as HostFile or HostPtr.
 */
#include "runtime/HostServices.h"

namespace host {

using contract::call;
using contract::callForWord;
using gate::ownPointer;

// LongArg gives both arguments the row's letter l. The product needs DX as well: 300 * 300 is
// 90000, or 0x15F90, and AX alone would give 24464.
int32_t long_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(call<kLongMul>(LongArg{a}, LongArg{b}));
}

HostFile fopen(const char* path, const char* mode) { return HostFile(call<kFopen>(path, mode)); }
// The row is plw, so offset must be wrapped in LongArg while whence goes as a single word.
int16_t fseek(HostFile file, int32_t offset, int16_t whence) {
    return static_cast<int16_t>(call<kFseek>(file, LongArg{offset}, whence));
}
char* fgets(char* buffer, int16_t size, HostFile file) { return ownPointer(call<kFgets>(buffer, size, file)); }
int16_t fclose(HostFile file) { return static_cast<int16_t>(callForWord<kFclose>(file)); }
uint16_t fread(void* buffer, uint16_t size, uint16_t count, HostFile file) {
    return static_cast<uint16_t>(call<kFread>(buffer, size, count, file));
}
int16_t setvbuf(HostFile file, char* buffer, int16_t type, uint16_t size) {
    return static_cast<int16_t>(call<kSetvbuf>(file, buffer, type, size));
}

void delay(int32_t count) { callForWord<kDelay>(LongArg{count}); }
int16_t menu_function(int16_t number, const char* text) {
    return static_cast<int16_t>(call<kMenuFunction>(number, text));
}
int16_t wait_key_in(const char* keys) { return static_cast<int16_t>(call<kWaitKeyIn>(keys)); }
void gotoxy_user(int16_t column, int16_t row) { callForWord<kGotoxyUser>(column, row); }
void clreol_user() { callForWord<kClreolUser>(); }


int16_t int86(int16_t interrupt, Regs* in, Regs* out) {
    return static_cast<int16_t>(call<kInt86>(interrupt, in, out));
}
int16_t int86x(int16_t interrupt, Regs* in, Regs* out, SRegs* segments) {
    return static_cast<int16_t>(call<kInt86x>(interrupt, in, out, segments));
}

uint16_t dos_findfirst(const char* path, uint16_t attributes, FindEntry* entry) {
    return static_cast<uint16_t>(call<kDosFindFirst>(path, attributes, entry));
}
// Continues the search recorded in entry, so pass the same one that dos_findfirst filled.
uint16_t dos_findnext(FindEntry* entry) { return static_cast<uint16_t>(call<kDosFindNext>(entry)); }
int16_t unlink(const char* path) { return static_cast<int16_t>(call<kUnlink>(path)); }
int16_t access(const char* path, int16_t mode) { return static_cast<int16_t>(call<kAccess>(path, mode)); }

// The block belongs to the host's heap, hence the HostPtr; give it back through free below, not
// through operator delete.
HostPtr malloc(uint16_t size) { return HostPtr(call<kMalloc>(size)); }
void free(HostPtr p) { callForWord<kFree>(p); }
HostPtr getenv(const char* name) { return HostPtr(call<kGetenv>(name)); }

void* memcpy(void* destination, const void* source, uint16_t count) {
    return ownPointer(call<kMemcpy>(destination, source, count));
}
void* memmove(void* destination, const void* source, uint16_t count) {
    return ownPointer(call<kMemmove>(destination, source, count));
}
char* strcpy(char* destination, const char* source) { return ownPointer(callForWord<kStrcpy>(destination, source)); }
// For a source in host memory, such as a getenv result. It shares the slot with the overload above
// because HostPtr and plain pointers both have the letter p.
char* strcpy(char* destination, HostPtr source) { return ownPointer(call<kStrcpy>(destination, source)); }
char* strcat(char* destination, const char* source) { return ownPointer(callForWord<kStrcat>(destination, source)); }
char* strchr(const char* s, int16_t c) { return ownPointer(call<kStrchr>(s, c)); }
char* strrchr(const char* s, int16_t c) { return ownPointer(call<kStrrchr>(s, c)); }
char* strstr(const char* s, const char* wanted) { return ownPointer(call<kStrstr>(s, wanted)); }
uint16_t strlen(const char* s) { return callForWord<kStrlen>(s); }
char* strupr(char* s) { return ownPointer(call<kStrupr>(s)); }

}  // namespace host
