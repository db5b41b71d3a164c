// Probe job 5: the host's side of the contract on either build. The second word
// of the main entry picks what runs, the third is its argument. Results go to
// the caller through printf_user, one line each, so that the session tests can
// compare both builds and check the C library's answers.
#include "runtime/DosTypes.h"
#include "runtime/Gate.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "tests/probe/ProbeHostCases.h"
#include "tests/probe/ProbeJobs.h"

namespace {

using namespace probe;

// Natively the null page; in the image the interrupt vectors.
constexpr host::FarWord kNullPagePointer = 0x00000010;
// Natively unmapped; in the image segment 9000h, neither the image's nor the host's objects.
constexpr host::FarWord kStrayPointer = 0x90000000;

// Sizes the text buffers of the file and string cases. The longest line built here by sprintf
// needs 56 bytes, its terminator included, so check that sum again when a format grows.
constexpr uint16_t kLineCapacity = 64;
constexpr char kFill = '#';

// Plain data with an initial value: it lives in the image's data segment and
// in the shared object's, so it starts afresh with every load.
int16_t callCounter = 100;

const char* yesNo(bool b) { return b ? "yes" : "no"; }

// Marks a buffer so that a read which leaves it alone can be seen. Size counts the terminator and
// must be at least 1: size 8 gives seven '#' and a zero.
void fill(char* buffer, uint16_t size) {
    for (uint16_t i = 0; i + 1 < size; ++i) buffer[i] = kFill;
    buffer[size - 1] = 0;
}

// Opens that must give null.
struct Refused {
    const char* label;
    const char* path;
    const char* mode;
};
const Refused kRefusedOpens[] = {
    {"missing", "C:\\AUDIT\\NONE.TXT", "r"},
    {"bad mode", "C:\\AUDIT\\TEXT.TXT", "q"},
    {"directory", "C:\\AUDIT", "r"},
    {"read-only for writing", "C:\\AUDIT\\LOCKED.TXT", "w"},
};

// Runs one text stream through a fixed chain of reads and seeks. Each read starts where the one
// before stopped, so adding or moving a call changes the results of the lines after it.
__attribute__((noinline)) void fileServices() {
    char line[kLineCapacity];
    host::HostFile text = host::fopen("C:\\AUDIT\\TEXT.TXT", "r");
    host::printf_user("fopen r: %s\n", yesNo(!text.isNull()));
    if (text.isNull()) return;
    // The C library wants setvbuf before any other operation on the stream, so this stays ahead of
    // the first fgets. The null buffer leaves the allocation to the library.
    host::printf_user("setvbuf: %d\n", host::setvbuf(text, nullptr, host::kIoFullBuffering, 512));
    char* got = host::fgets(line, kLineCapacity, text);
    host::printf_user("fgets text: [%s] same=%s\n", line, yesNo(got == line));
    host::printf_user("fgetc: %d\n", host::fgetc(text));
    char bytes[kLineCapacity];
    fill(bytes, kLineCapacity);
    // With an element size of 1 the item count is also the byte count, at most 5. fread adds no
    // terminator, so the count serves as the index for one.
    const uint16_t items = host::fread(bytes, 1, 5, text);
    bytes[items] = 0;
    host::printf_user("fread text: %u [%s]\n", items, bytes);
    fill(line, 8);
    // A capacity of 4 takes at most three characters and the terminator. What is left of the line
    // stays in the stream for the loop below to drain.
    got = host::fgets(line, 4, text);
    host::printf_user("fgets short: [%s] null=%s\n", line, yesNo(got == nullptr));
    while (host::fgets(line, kLineCapacity, text) != nullptr) {
    }
    // At the end of the file fgets returns null and stores nothing, so the seven '#' should still
    // be there when the line is printed.
    fill(line, 8);
    got = host::fgets(line, kLineCapacity, text);
    const int16_t atEnd = host::feof(text);
    host::printf_user("fgets at end: null=%s untouched=[%s] feof=%d\n", yesNo(got == nullptr), line, atEnd);
    host::printf_user("fgetc at end: %d\n", host::fgetc(text));
    // A successful seek also clears the end-of-file state that the reads above have set, which the
    // feof after the next fgetc shows. Offset 2 is the third byte.
    host::printf_user("fseek set 2: %d\n", host::fseek(text, 2, host::kSeekSet));
    // Read in a statement of its own: C++ leaves the order of arguments open, and feof has to be
    // asked after the read.
    const int16_t c = host::fgetc(text);
    host::printf_user("fgetc: %d feof=%d\n", c, host::feof(text));
    host::printf_user("fseek before start: %d\n", host::fseek(text, -5, host::kSeekSet));
    const int16_t seek = host::fseek(text, -2, host::kSeekEnd);
    host::printf_user("fseek end -2: %d fgetc: %d\n", seek, host::fgetc(text));
    host::printf_user("fclose: %d\n", host::fclose(text));

    // Opens the same file under a lower-case path. Binary mode keeps a carriage return ahead of
    // the line feed, which DOS text mode drops, so this line may differ from the first fgets.
    host::HostFile binary = host::fopen("C:\\audit\\text.txt", "rb");
    host::printf_user("fopen rb, other case: %s\n", yesNo(!binary.isNull()));
    if (!binary.isNull()) {
        host::fgets(line, kLineCapacity, binary);
        host::printf_user("fgets binary: [%s]\n", line);
        host::fclose(binary);
    }
    // The sense is turned round here: "yes" means the open gave null, while in the "fopen r" line
    // it means the file opened.
    for (const Refused& r : kRefusedOpens)
        host::printf_user("fopen %s: %s\n", r.label, yesNo(host::fopen(r.path, r.mode).isNull()));
}

// Prints one search as a single line of name/attributes/size entries, closed by the code that
// ended it. A search that finds nothing skips the loop and shows the code of dos_findfirst itself.
void listFound(const char* pattern, uint16_t attributes) {
    host::FindEntry entry;
    host::printf_user("find %s %x:", pattern, attributes);
    uint16_t result = host::dos_findfirst(pattern, attributes, &entry);
    while (result == 0) {
        host::printf_user(" %s/%x/%lu", entry.name, entry.attribute, host::LongArg{static_cast<int32_t>(entry.size)});
        // Continues from the state that dos_findfirst left in the entry, so the same object has to
        // be passed on through the whole search.
        result = host::dos_findnext(&entry);
    }
    host::printf_user(" end=%u\n", result);
}

struct Search {
    const char* pattern;
    uint16_t attributes;
};
// In a DOS search the attributes widen the result: ordinary files match even with 0, while hidden,
// system and directory entries need their bit.
const Search kSearches[] = {
    {"C:\\AUDIT\\*.*", 0},
    {"C:\\AUDIT\\*.*", host::kAttrHidden},
    {"C:\\AUDIT\\*.*", host::kAttrHidden | host::kAttrSystem | host::kAttrDirectory},
    {"C:\\AUDIT\\T?XT.*", 0},
    {"C:\\AUDIT\\NONE.*", 0},
    {"C:\\NOWHERE\\*.*", 0},
};

struct Access {
    const char* label;
    const char* path;
    // Follows the C library's access: 0 asks whether the path exists, 2 whether it may be written.
    // The unlink table shares this type, but its mode is not read.
    int16_t mode;
};
const Access kAccesses[] = {
    {"exists", "C:\\AUDIT\\TEXT.TXT", 0},
    {"missing", "C:\\AUDIT\\NONE.TXT", 0},
    {"read-only for writing", "C:\\AUDIT\\LOCKED.TXT", 2},
    {"directory", "C:\\AUDIT", 0},
};
const Access kUnlinks[] = {
    {"read-only", "C:\\AUDIT\\LOCKED.TXT", 0},
    {"missing", "C:\\AUDIT\\NONE.TXT", 0},
    {"directory", "C:\\AUDIT\\SUB", 0},
};

// DOS function 43h through int86x: sets a file's attributes; the carry flag.
uint16_t setAttributes(const char* path, uint16_t attributes) {
    host::Regs in = {}, out = {};
    host::SRegs segments = {};
    uint16_t offset = 0;
    // DOS takes the path in DS:DX, so the far pointer is split, with the segment going to the
    // segment registers and the offset to DX.
    host::splitPointer(path, segments.ds, offset);
    in.ax = 0x4301;
    in.cx = attributes;
    in.dx = offset;
    host::int86x(0x21, &in, &out, &segments);
    return out.cflag;
}

// The order matters. HIDDEN.TXT is hidden before the searches that should tell it apart, the
// searches run before files are removed, and LOCKED.TXT is tried while read-only, then again once
// that bit is cleared.
__attribute__((noinline)) void dosServices() {
    host::printf_user("hide: carry=%u\n", setAttributes("C:\\AUDIT\\HIDDEN.TXT", host::kAttrHidden));
    host::printf_user("make a directory: carry=%u\n", setAttributes("C:\\AUDIT\\TEXT.TXT", host::kAttrDirectory));
    for (const Search& search : kSearches) listFound(search.pattern, search.attributes);
    for (const Access& a : kAccesses) host::printf_user("access %s: %d\n", a.label, host::access(a.path, a.mode));
    for (const Access& a : kUnlinks) host::printf_user("unlink %s: %d\n", a.label, host::unlink(a.path));
    const int16_t unlinked = host::unlink("C:\\AUDIT\\GONE.TXT");
    host::printf_user("unlink: %d then access: %d\n", unlinked, host::access("C:\\AUDIT\\GONE.TXT", 0));

    // DOS function 43h: the attributes of a file, then read-only cleared.
    static char path[] = "C:\\AUDIT\\LOCKED.TXT";
    host::Regs in = {}, out = {};
    host::SRegs segments = {};
    uint16_t offset = 0;
    host::splitPointer(path, segments.ds, offset);
    in.ax = 0x4300;
    in.dx = offset;
    host::int86x(0x21, &in, &out, &segments);
    host::printf_user("get attributes: cx=%x carry=%u\n", out.cx, out.cflag);
    // Only AX and CX change: DX and DS still hold the path from the call above. The new value
    // replaces the whole attribute set, so archive alone drops read-only.
    in.ax = 0x4301;
    in.cx = host::kAttrArchive;
    host::int86x(0x21, &in, &out, &segments);
    const uint16_t carry = out.cflag;
    host::printf_user("set attributes: carry=%u then unlink: %d\n", carry, host::unlink(path));
    static char missing[] = "C:\\AUDIT\\NONE.TXT";
    host::splitPointer(missing, segments.ds, offset);
    in.ax = 0x4300;
    in.dx = offset;
    host::int86x(0x21, &in, &out, &segments);
    // AX is an error code only when carry is set; for a file that is not found DOS gives 2.
    host::printf_user("attributes of a missing file: ax=%u carry=%u\n", out.ax, out.cflag);

    // BIOS: the cursor (03h) and a stored keystroke (05h).
    host::gotoxy_user(7, 3);
    in = {};
    // The registers were cleared first so that BH, the display page, is 0 and not a leftover. The
    // BIOS counts rows and columns from 0.
    in.ax = 0x0300;
    host::int86(0x10, &in, &out);
    host::printf_user("cursor: row=%u column=%u\n", out.dh(), out.dl());
    in.ax = 0x0500;
    in.cx = 0x1C0D;
    host::int86(0x16, &in, &out);
    host::printf_user("stored key: al=%u\n", out.al());
}

// Where p points in base, -1 for null.
__attribute__((noinline)) int16_t offsetIn(const void* base, const void* p) {
    return p == nullptr ? -1 : static_cast<int16_t>(static_cast<const char*>(p) - static_cast<const char*>(base));
}

const char kCharacters[] = "7aFcgq1";
// Covers a leading blank with a sign and trailing junk, a plus sign, text without digits, and a
// value beyond 16 bits.
const char* const kNumbers[] = {" -42x", "+17", "x1", "70000"};

__attribute__((noinline)) void stringServices() {
    host::printf_user("long_mul: %ld %ld\n", host::LongArg{host::long_mul(100000, 3)},
                      host::LongArg{host::long_mul(-7, 6)});
    host::printf_user("isdigit isxdigit toupper:");
    for (const char* c = kCharacters; *c != 0; ++c)
        host::printf_user(" %c%d%d%c", *c, host::isdigit(*c), host::isxdigit(*c), host::toupper(*c));
    host::printf_user("\natoi:");
    for (const char* number : kNumbers) host::printf_user(" %d", host::atoi(number));

    char buffer[kLineCapacity];
    host::printf_user("\nstrcpy strcat: %d", offsetIn(buffer, host::strcpy(buffer, "abc")));
    // A separate call for each step, because the order of arguments is open and strcat must not
    // run before strcpy or after the buffer is measured.
    host::printf_user(" %d", offsetIn(buffer, host::strcat(buffer, "def")));
    host::printf_user(" [%s] strlen: %u\n", buffer, host::strlen(buffer));
    host::strcpy(buffer, "a\\b\\c");
    // In a\b\c the backslashes are at 1 and 3 and the terminator at 5, so strchr gives 1, -1 and
    // 5, and strrchr below gives 3 and -1.
    host::printf_user("strchr: %d %d %d", offsetIn(buffer, host::strchr(buffer, '\\')),
                      offsetIn(buffer, host::strchr(buffer, 'z')), offsetIn(buffer, host::strchr(buffer, 0)));
    host::printf_user(" strrchr: %d %d", offsetIn(buffer, host::strrchr(buffer, '\\')),
                      offsetIn(buffer, host::strrchr(buffer, '/')));
    host::printf_user(" strstr: %d %d\n", offsetIn(buffer, host::strstr(buffer, "b\\")),
                      offsetIn(buffer, host::strstr(buffer, "bc")));
    host::strcpy(buffer, "mIxEd 9");
    host::printf_user("strupr: %d [%s]\n", offsetIn(buffer, host::strupr(buffer)), buffer);

    host::strcpy(buffer, ",,one,,two;three,");
    host::printf_user("strtok:");
    // Runs of separators yield no empty tokens: the result is one at 2, two at 7 and three at 11.
    // strtok writes zeros into the buffer and keeps its place between calls.
    for (char* token = host::strtok(buffer, ",;"); token != nullptr; token = host::strtok(nullptr, ",;"))
        host::printf_user(" [%s]@%d", token, offsetIn(buffer, token));
    host::printf_user(" %d\n", offsetIn(buffer, host::strtok(nullptr, ",")));

    host::strcpy(buffer, "abcdef");
    // Source and target overlap, which memmove allows: abcdef becomes aabcdf and the result is
    // offset 1. The memcpy then makes it XYbcdf, as it copies no terminator.
    host::printf_user("memmove: %d", offsetIn(buffer, host::memmove(buffer + 1, buffer, 4)));
    host::printf_user(" [%s]", buffer);
    host::printf_user(" memcpy: %d", offsetIn(buffer, host::memcpy(buffer, "XY", 2)));
    host::printf_user(" [%s]\n", buffer);

    host::sprintf(buffer, "%d|%u|%x|%X|%c|%s|%ld|%5d|%-5d|%05d|%.2s|%%", -5, 65535, 0xBEEF, 0xBEEF, 'Z', "str",
                  host::LongArg{-100000}, 42, 42, 42, "abc");
    host::printf_user("sprintf: [%s]\n", buffer);
    // Signs, the alternate form, widths and precisions from the values, a
    // precision longer than the value, and a null string.
    host::printf_user("formats: [%+d|%#X|%*d|%-*d|%.*s|%.0d|%.34u|%3c|%s]\n", 7, 0xBEEF, 4, 5, -3, 6, 2, "abcdef", 0, 1,
                      'x', nullptr);

    const host::HostPtr value = host::getenv("AUDIT_VALUE");
    host::printf_user("getenv: [%s] %d %d\n", value, host::getenv("AUDIT_NONE").isNull(),
                      host::getenv("audit_value").isNull());
    const host::HostPtr block = host::malloc(32);
    host::printf_user("malloc: %d %d\n", block.isNull(), host::malloc(0).isNull());
    if (!block.isNull()) host::free(block);
}

__attribute__((noinline)) void userServices() {
    host::printf_user("\fcleared\n");
    host::gotoxy_user(5, 4);
    host::setcolor_user(0x1E);
    host::printf_user("colour");
    host::setcolor_user(0x07);
    host::gotoxy_user(1, 6);
    host::printf_user("to be cut");
    // Two columns right of where the text began, so the cut leaves "to" and the '!' follows it
    // directly.
    host::gotoxy_user(3, 6);
    host::clreol_user();
    host::putc_user('!');
    // Kept in a variable so that function 7 runs before function 60; as two arguments of one call
    // their order would be open.
    const int16_t command = host::menu_function(7, "*X command");
    host::printf_user("\nmenu 7: %d menu 60: %d\n", command, host::menu_function(60, "NAME"));
    host::delay(100);
    host::printf_user("after delay\n");
}

// The loop of kWordCalls with or without its host call. The value goes through
// an empty asm either way, so that the two loops differ by the call alone.
volatile int16_t lastWordResult;

void wordCalls(int16_t count, bool callHost) {
    int16_t v = 'a';
    for (int16_t i = 0; i < count; ++i) {
        // Makes the compiler assume that v has changed, so it can neither drop the empty loop nor
        // work out its result beforehand.
        __asm__ volatile("" : "+r"(v));
        if (callHost) v = host::toupper(v);
    }
    lastWordResult = v;
}

}  // namespace

// Cases that may not come back print a line before the call and another after it, so the log shows
// whether the call returned. An unknown number prints nothing.
void probeHost(int16_t b, int16_t c) {
    switch (b) {
        case kCallCounter:
            // The first call after a load shows 100 and the next 101; a second 100 means that the
            // data was loaded afresh.
            host::printf_user("counter %d\n", callCounter);
            ++callCounter;
            break;
        case kUnknownSlot:
            host::printf_user("calling slot %d\n", c);
            // The slot is cut to eight bits while the messages print the full word: 256 calls slot
            // 0.
            host::gate::gateCall(static_cast<uint8_t>(c));
            host::printf_user("back from slot %d\n", c);
            break;
        case kNullString:
            host::printf_user("strlen(NULL)\n");
            host::strlen(nullptr);
            host::printf_user("back\n");
            break;
        case kNotAFile: {
            char notAFile[32] = {};
            host::printf_user("fgetc(not a FILE)\n");
            host::fgetc(host::HostFile(reinterpret_cast<uintptr_t>(notAFile)));
            host::printf_user("back\n");
            break;
        }
        case kWaitKeys:
            for (int16_t i = 0; i < c; ++i) host::printf_user("key %c\n", host::wait_key_in("YN"));
            host::printf_user("done\n");
            break;
        case kWaitKeysOfCase:
            // In ASCII '@' comes just before 'A' and '[' just after 'Z', so these keys test the
            // edges of any case folding.
            for (int16_t i = 0; i < c; ++i) host::printf_user("key %c\n", host::wait_key_in("@[yZ"));
            host::printf_user("done\n");
            break;
        case kPeekKeys:
            for (int16_t i = 0; i < c; ++i) host::printf_user("peek %d\n", host::peek_key());
            break;
        case kWildRead:
            host::printf_user("wild read\n");
            // Goes to the gate directly so that the far word is passed as it stands, not made from
            // a native pointer.
            host::gate::gateCall(host::kStrlen, host::HostPtr(kNullPagePointer));
            host::printf_user("back\n");
            break;
        case kWildWrite:
            host::printf_user("wild write\n");
            host::gate::gateCall(host::kStrcpy, host::HostPtr(kStrayPointer), "x");
            host::printf_user("back\n");
            break;
        case kWordCalls: wordCalls(c, true); break;
        case kWordCallLoop: wordCalls(c, false); break;
        case kCallsForEver:
            // The count is a 16-bit word, so the endless run is made of batches of 32767 calls.
            for (;;) wordCalls(INT16_MAX, true);
        case kRecordsForEver:
            for (int32_t n = 0;; ++n) {
                // Twelve bytes hold the longest 32-bit number, -2147483648, with its terminator.
                char text[12];
                host::sprintf(text, "%ld", host::LongArg{n});
                host::menu_function(7, text);
                host::delay(n);
            }
        case kFileServices: fileServices(); break;
        case kDosServices: dosServices(); break;
        case kStringServices: stringServices(); break;
        case kUserServices: userServices(); break;
        default: break;
    }
}
