#include "host/core/ServiceSignatures.h"

#include <array>

#include "runtime/ServiceSlots.h"

namespace tarn {

namespace {

using R = ResultKind;

constexpr ServiceSignature kSignatures[] = {
    {host::kLongMul, "long_mul", "ll", R::Long, false},
    {host::kFopen, "fopen", "pp", R::Pointer, false},
    {host::kFseek, "fseek", "plw", R::Word, false},
    {host::kFgets, "fgets", "pwp", R::Pointer, false},
    {host::kFgetc, "fgetc", "p", R::Word, false},
    {host::kFclose, "fclose", "p", R::Word, false},
    {host::kPutcUser, "putc_user", "w", R::Word, false},
    {host::kFread, "fread", "pwwp", R::Word, false},
    {host::kPrintfUser, "printf_user", "p", R::Word, true},
    {host::kSprintf, "sprintf", "pp", R::Word, true},
    {host::kSetvbuf, "setvbuf", "ppww", R::Word, false},
    {host::kFeof, "feof", "p", R::Word, false},
    {host::kIsdigit, "isdigit", "w", R::Word, false},
    {host::kIsxdigit, "isxdigit", "w", R::Word, false},
    {host::kToupper, "toupper", "w", R::Word, false},
    {host::kInt86, "int86", "wpp", R::Word, false},
    {host::kInt86x, "int86x", "wppp", R::Word, false},
    {host::kDosFindFirst, "_dos_findfirst", "pwp", R::Word, false},
    {host::kDosFindNext, "_dos_findnext", "p", R::Word, false},
    {host::kUnlink, "unlink", "p", R::Word, false},
    {host::kAccess, "access", "pw", R::Word, false},
    {host::kAtoi, "atoi", "p", R::Word, false},
    {host::kFree, "free", "p", R::None, false},
    {host::kMalloc, "malloc", "w", R::Pointer, false},
    {host::kGetenv, "getenv", "p", R::Pointer, false},
    {host::kMemcpy, "memcpy", "ppw", R::Pointer, false},
    {host::kMemmove, "memmove", "ppw", R::Pointer, false},
    {host::kStrcpy, "strcpy", "pp", R::Pointer, false},
    {host::kStrcat, "strcat", "pp", R::Pointer, false},
    {host::kStrchr, "strchr", "pw", R::Pointer, false},
    {host::kStrrchr, "strrchr", "pw", R::Pointer, false},
    {host::kStrstr, "strstr", "pp", R::Pointer, false},
    {host::kStrtok, "strtok", "pp", R::Pointer, false},
    {host::kStrlen, "strlen", "p", R::Word, false},
    {host::kStrupr, "strupr", "p", R::Pointer, false},
    {host::kDelay, "delay", "l", R::None, false},
    {host::kMenuFunction, "menu_function", "wp", R::Word, false},
    {host::kWaitKeyIn, "wait_key_in", "p", R::Word, false},
    {host::kPeekKey, "peek_key", "", R::Word, false},
    {host::kGotoxyUser, "gotoxy_user", "ww", R::None, false},
    {host::kSetcolorUser, "setcolor_user", "w", R::None, false},
    {host::kClreolUser, "clreol_user", "", R::None, false},
};

constexpr std::array<const ServiceSignature*, 256> makeIndex() {
    std::array<const ServiceSignature*, 256> index{};
    for (const ServiceSignature& s : kSignatures) index[s.slot] = &s;
    return index;
}

constexpr std::array<const ServiceSignature*, 256> kIndex = makeIndex();

}  // namespace

const ServiceSignature* signatureOf(std::uint8_t slot) { return kIndex[slot]; }

}  // namespace tarn
