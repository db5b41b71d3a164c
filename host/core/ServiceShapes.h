// The shape of each host service as the host's large-model C calling
// convention passes it: its arguments and its result. One table for both hosts
// that serve the plug-in: the stand-in host (ServiceSignatures) and TWDOS.EXE,
// which is built freestanding for 16-bit DOS, so this header takes nothing but
// <stdint.h>.
#pragma once
#include <stdint.h>

#include "runtime/ServiceSlots.h"

namespace tarn_shapes {

enum class ResultShape : uint8_t {
    None,      // void
    Word,      // AX
    Long,      // DX:AX
    Pointer,   // DX:AX as segment:offset
};

struct ServiceShape {
    uint8_t slot;
    const char* name;
    const char* args;   // one letter an argument: w word, l long, p pointer
    ResultShape result;
    bool variadic;      // values follow the arguments (printf_user, sprintf)
};

using R = ResultShape;

inline constexpr ServiceShape kServiceShapes[] = {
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

inline constexpr uint16_t kServiceShapeCount = sizeof kServiceShapes / sizeof kServiceShapes[0];

// The shape of a slot, or null for a slot no host provides.
constexpr const ServiceShape* shapeOf(uint8_t slot) {
    for (const ServiceShape& s : kServiceShapes)
        if (s.slot == slot) return &s;
    return nullptr;
}

}  // namespace tarn_shapes
