// Probe job 1: the runtime itself on either build. The second word of the main
// entry picks the case (ProbeRuntimeCases.h), the third is its argument. Every
// result goes to the caller through printf_user, so both builds' logs and
// transcripts compare. This file has the gate's argument and result shapes; the
// lists and the ways a run can end have files of their own.
#include <stddef.h>

#include "runtime/DosTypes.h"
#include "runtime/Heap.h"
#include "runtime/HostData.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/probe/ProbeRuntimeCases.h"

namespace {

using host::HostPtr;
using host::LongArg;

// For both outcomes to show in the files case, the text, data and doomed files must exist
// beforehand and the missing one must not.
const char kTextFile[] = "C:\\PROBE\\TEXT.TXT";
const char kDataFile[] = "C:\\PROBE\\DATA.BIN";
const char kDoomedFile[] = "C:\\PROBE\\GONE.TMP";
const char kMissingFile[] = "C:\\PROBE\\NOSUCH.TXT";
const char kSearchPattern[] = "C:\\PROBE\\*.*";
const char kTextVariable[] = "PROBE_TEXT";
const char kUnsetVariable[] = "PROBE_UNSET";

constexpr int16_t kDosInterrupt = 0x21;
constexpr int16_t kVideoInterrupt = 0x10;
// A whole AX value: function 43h in AH, with 0 in AL to read the attributes rather than set them.
// kReadCursor goes into AH alone.
constexpr uint16_t kGetAttributes = 0x4300;
constexpr uint8_t kReadCursor = 0x03;
// Without these bits a DOS search leaves out hidden files, system files and directories; ordinary
// files are found either way.
constexpr uint16_t kSearchAll = host::kAttrHidden | host::kAttrSystem | host::kAttrDirectory;

// Pointer results are printed as offsets, because addresses differ between builds. A null pointer
// gives -1; any other p must point into base's buffer.
int16_t offsetIn(const char* base, const char* p) { return p == nullptr ? -1 : static_cast<int16_t>(p - base); }

void gateWords() {
    // One host call a statement: the order of a call's argument evaluation is the compiler's.
    const char classified[] = {'7', 'x', 'F', 'g'};
    // The C library promises only nonzero for a match, so results are reduced to 0 or 1 to
    // compare. '7' is both digit and hex, 'g' neither.
    for (char c : classified) {
        const int16_t digit = host::isdigit(c) != 0;
        const int16_t hex = host::isxdigit(c) != 0;
        host::printf_user("%c digit=%d hex=%d upper=%c\n", c, digit, hex, host::toupper(c));
    }
    // Covers both ends of the 16-bit range, then leading blanks with a trailing letter: "  42x"
    // gives 42.
    const char* numbers[] = {"0", "-1234", "32767", "-32768", "  42x"};
    for (const char* n : numbers) host::printf_user("atoi [%s]=%d\n", n, host::atoi(n));
    host::printf_user("strlen=%u\n", host::strlen("sixteen letters!"));
}

void gateLongs() {
    struct Product {
        int32_t a, b;
    };
    // The last two products overflow 32 bits: 65536*65536 is 2^32, whose low 32 bits are 0, and
    // -32768*65537 is -2147516416, whose low 32 bits read as 2147450880.
    const Product cases[] = {
        {70000, 3}, {-70000, 3}, {0x12345, 0x100}, {-1, -1}, {65536, 65536}, {-32768, 65537},
    };
    for (const Product& p : cases) {
        host::printf_user("%ld*%ld=%ld\n", LongArg{p.a}, LongArg{p.b}, LongArg{host::long_mul(p.a, p.b)});
    }
}

char staticBuffer[32];

struct HeapText : runtime::HeapObject {
    char text[24];
};

void gateOwnPointers() {
    char stackBuffer[40];
    host::strcpy(stackBuffer, "Node");
    char* joined = host::strcat(stackBuffer, " message one");
    host::printf_user("strcat=%d [%s] len=%u\n", offsetIn(stackBuffer, joined), stackBuffer,
                      host::strlen(stackBuffer));
    // In "Node message one" the first 'm' is at 5, the last 'e' at 15 and "ess" at 6; 'z' and
    // "one!" are absent and give -1.
    const int16_t m = offsetIn(stackBuffer, host::strchr(stackBuffer, 'm'));
    host::printf_user("strchr m=%d z=%d\n", m, offsetIn(stackBuffer, host::strchr(stackBuffer, 'z')));
    host::printf_user("strrchr e=%d\n", offsetIn(stackBuffer, host::strrchr(stackBuffer, 'e')));
    const int16_t ess = offsetIn(stackBuffer, host::strstr(stackBuffer, "ess"));
    host::printf_user("strstr ess=%d one!=%d\n", ess, offsetIn(stackBuffer, host::strstr(stackBuffer, "one!")));
    // Changes the buffer in place, so it has to follow the lower-case searches above.
    host::printf_user("strupr=%d [%s]\n", offsetIn(stackBuffer, host::strupr(stackBuffer)), stackBuffer);

    // Eleven bytes take the ten digits and the terminating zero, which the moves below leave in
    // place.
    char* copied = static_cast<char*>(host::memcpy(staticBuffer, "0123456789", 11));
    host::printf_user("memcpy=%d [%s]\n", offsetIn(staticBuffer, copied), staticBuffer);
    // Source and destination overlap: the result must be "0101234589" at offset 2. A plain forward
    // copy would reread bytes it had just written and repeat "01".
    char* moved = static_cast<char*>(host::memmove(staticBuffer + 2, staticBuffer, 6));
    host::printf_user("memmove up=%d [%s]\n", offsetIn(staticBuffer, moved), staticBuffer);
    // Works on the previous result and overlaps the other way: "12345" moves to the front, giving
    // "1234534589".
    host::memmove(staticBuffer, staticBuffer + 3, 5);
    host::printf_user("memmove down [%s]\n", staticBuffer);

    // A writable array, since strtok puts zeros over the commas. Empty fields are skipped, so the
    // tokens are at offsets 0, 2 and 6.
    char tokens[] = "a,bb,,ccc,";
    for (char* t = host::strtok(tokens, ","); t != nullptr; t = host::strtok(nullptr, ",")) {
        host::printf_user("token %d [%s]\n", offsetIn(tokens, t), t);
    }

    HeapText* onHeap = new HeapText;
    if (onHeap == nullptr) {
        host::printf_user("no heap\n");
        return;
    }
    host::strcpy(onHeap->text, "on the heap");
    host::printf_user("heap [%s] strchr=%d\n", onHeap->text, offsetIn(onHeap->text, host::strchr(onHeap->text, 't')));
    delete onHeap;
}

void gateHostPointers() {
    char buffer[64];
    // PROBE_TEXT must be set to at least four characters: text goes untested to %s and to the
    // reads of its first and fourth bytes.
    const HostPtr text = host::getenv(kTextVariable);
    const int16_t unset = host::getenv(kUnsetVariable).isNull();
    host::printf_user("getenv set=%d unset=%d\n", !text.isNull(), unset);
    host::printf_user("host string [%s]\n", text);
    host::printf_user("first byte %c, fourth %c\n", host::peekByte(text, 0), host::peekByte(text.plus(3), 0));
    host::strcpy(buffer, text);
    host::printf_user("strcpy from host [%s]\n", buffer);
    host::printf_user("copyString 5 -> %u [", host::copyString(text, buffer, 5));
    host::printf_user("%s]\n", buffer);

    // The block belongs to the host's heap, so it goes back through host::free and not through
    // delete.
    const HostPtr block = host::malloc(40);
    host::printf_user("malloc=%d\n", !block.isNull());
    if (!block.isNull()) host::free(block);

    const HostPtr user = host::userRecord();
    host::copyString(user.plus(host::kUserLanguageName), buffer, sizeof buffer);
    host::printf_user("node %d language [%s] lines %u flags %x\n", host::nodeNumber(), buffer,
                      host::peekWord(user, host::kUserScreenLength), host::peekWord(user, host::kUserFlags));
    host::printf_user("system [%s] directory7 [%s]\n", host::systemDirectory(), host::directory7());
    host::copyString(host::configRecord(), buffer, sizeof buffer);
    host::printf_user("config [%s]\n", buffer);
}

void gateVarargs() {
    const HostPtr text = host::getenv(kTextVariable);
    // The strings come after the long on purpose: if it took the wrong number of argument words,
    // they would be read from the wrong place. One string is ours, the other the host's.
    host::printf_user("%d|%c|%u|%x|%ld|%s|%s\n", static_cast<int16_t>(-12345), 'Q', static_cast<uint16_t>(54321),
                      static_cast<uint16_t>(0xBEEF), LongArg{-1234567}, "ours", text);
    host::printf_user("%c%ld%c%d\n", '<', LongArg{2147483647}, '>', static_cast<int16_t>(-32768));
    // The lowest long is written as a subtraction because 2147483648 does not fit a 32-bit int.
    host::printf_user("%u %x %ld\n", static_cast<uint16_t>(65535), static_cast<uint16_t>(0), LongArg{-2147483647 - 1});
    char buffer[64];
    // The text is "7-100000-x-y", so the length is 12.
    const int16_t length = host::sprintf(buffer, "%d-%ld-%s-%c", 7, LongArg{100000}, "x", 'y');
    host::printf_user("sprintf %d [%s]\n", length, buffer);
    host::printf_user("no values\n");
}

void gateFiles() {
    char line[64];
    // The stream uses this buffer until fclose, so it must outlive the open file.
    char vbuf[256];
    host::HostFile text = host::fopen(kTextFile, "r");
    host::printf_user("fopen text=%d\n", !text.isNull());
    if (!text.isNull()) {
        // Must come before the first read; C allows setvbuf only on a stream not yet used.
        host::printf_user("setvbuf=%d\n", host::setvbuf(text, vbuf, host::kIoFullBuffering, sizeof vbuf));
        while (host::fgets(line, sizeof line, text) != nullptr) host::printf_user("line [%s]", line);
        // fgets returns null at the end and on an error alike; feof tells which it was.
        host::printf_user("feof=%d\n", host::feof(text) != 0);
        host::printf_user("fclose=%d\n", host::fclose(text));
    }

    host::HostFile data = host::fopen(kDataFile, "rb");
    host::printf_user("fopen data=%d\n", !data.isNull());
    if (!data.isNull()) {
        uint8_t head[16];
        const uint16_t got = host::fread(head, 1, sizeof head, data);
        host::printf_user("fread=%u first %u last %u\n", got, head[0], head[sizeof head - 1]);
        // Offsets past 64 KiB need the long's high word.
        host::printf_user("fseek 65537=%d ", host::fseek(data, 65537, host::kSeekSet));
        host::printf_user("byte %d\n", host::fgetc(data));
        // In a file of N bytes this reads byte N-3 and stops at N-2, so the next relative seek
        // lands at N-65538.
        host::printf_user("fseek -3 end=%d ", host::fseek(data, -3, host::kSeekEnd));
        host::printf_user("byte %d\n", host::fgetc(data));
        host::printf_user("fseek -65536 cur=%d ", host::fseek(data, -65536, host::kSeekCur));
        host::printf_user("byte %d\n", host::fgetc(data));
        // The last read left the position at N-65537, so this seek points before the start of any
        // file shorter than 135537 bytes.
        host::printf_user("fseek -70000 cur=%d\n", host::fseek(data, -70000, host::kSeekCur));
        host::fclose(data);
    }
    host::printf_user("fopen missing=%d\n", host::fopen(kMissingFile, "r").isNull());

    host::FindEntry entry;
    // entry also carries the search state, so the same one must go to every dos_findnext. Zero
    // means an entry was found.
    for (uint16_t r = host::dos_findfirst(kSearchPattern, kSearchAll, &entry); r == 0; r = host::dos_findnext(&entry)) {
        host::printf_user("found [%s] attr %x size %ld\n", entry.name, entry.attribute,
                          LongArg{static_cast<int32_t>(entry.size)});
    }

    // One call a statement: the order of a call's argument evaluation is the compiler's.
    const int16_t present = host::access(kTextFile, 0);
    const int16_t absent = host::access(kMissingFile, 0);
    host::printf_user("access text=%d missing=%d\n", present, absent);
    // The second call shows the result for a file already gone. The file must be made anew before
    // each run.
    const int16_t unlinked = host::unlink(kDoomedFile);
    const int16_t again = host::unlink(kDoomedFile);
    host::printf_user("unlink=%d again=%d\n", unlinked, again);

    // Zeroed registers leave BH at 0, which asks the video BIOS for the cursor of page 0; the row
    // returns in DH and the column in DL.
    host::Regs in{}, out{};
    in.setAh(kReadCursor);
    host::int86(kVideoInterrupt, &in, &out);
    host::printf_user("cursor row %d column %d\n", out.dh(), out.dl());

    host::Regs attrIn{}, attrOut{};
    host::SRegs segments{};
    attrIn.ax = kGetAttributes;
    // DOS takes the path as a far pointer in DS:DX, hence int86x, which also loads segment
    // registers. Carry set means failure, and CX then holds no attributes.
    host::splitPointer(kTextFile, segments.ds, attrIn.dx);
    host::int86x(kDosInterrupt, &attrIn, &attrOut, &segments);
    host::printf_user("attributes %x carry %d\n", attrOut.cx, attrOut.cflag != 0);
}

// The order of calls is part of the transcript: position and colour are set before the text they
// apply to.
void gateCaller() {
    host::putc_user('A');
    host::putc_user(static_cast<char>(0xE9));   // sign-extended on the way, one byte on the line
    host::gotoxy_user(10, 5);
    host::setcolor_user(0x1E);
    host::printf_user("coloured");
    host::clreol_user();
    host::printf_user("\npeek %d\n", host::peek_key());
    host::printf_user("key %d\n", host::wait_key_in("YN"));
    host::printf_user("menu %d\n", host::menu_function(7, "probe command"));
    host::delay(100);
    host::printf_user("after delay\n");
}


}  // namespace

// Only the exit, bad-pointer and image-only cases use c.
void probeRuntime(int16_t b, int16_t c) {
    using namespace probe;
    switch (b) {
        case kGateWords: gateWords(); break;
        case kGateLongs: gateLongs(); break;
        case kGateOwnPointers: gateOwnPointers(); break;
        case kGateHostPointers: gateHostPointers(); break;
        case kGateVarargs: gateVarargs(); break;
        case kGateFiles: gateFiles(); break;
        case kGateCaller: gateCaller(); break;
        case kExitFromDepth: exitFromDepth(c); break;
        case kPureVirtual: pureVirtualCall(); break;
        case kHeapExhaustion: heapExhaustion(); break;
        case kLists: lists(); break;
        case kUnknownSlot: unknownSlot(); break;
        case kBadFarPointer: badFarPointer(c); break;
        default:
#ifdef TW_IMAGE
            // kRunaway shares the value of kImageOnlyCases, so the bound includes it. Without
            // TW_IMAGE these numbers do nothing.
            if (b >= kImageOnlyCases) imageOnly(b, c);
#endif
            break;
    }
}
