// The host services, one row a slot: slot, name, arguments and result as the
// host's large-model C calling convention passes them, whether values follow
// the fixed arguments (printf_user, sprintf), and the handler's name. This is
// the one description of the contract: the plug-in's typed service functions
// (HostServices) are checked against it when compiling (ServiceContract.h),
// and both hosts that serve the plug-in expand these rows into their own
// table and read each call's arguments by them: the stand-in host
// (host/core/handlers/ServiceSignatures.cpp, handler handle<Handler>) and TWDOS.EXE
// (twdos/ServiceTable.cpp, handler serve<Handler>). Each handler reads its
// arguments through its slot's typed call, checked against its row when
// compiling (services/RowArguments.h). The plug-in and TWDOS are built
// freestanding for 16-bit DOS, so this header takes nothing but <stdint.h>.
//
// ROW(slot, name, args, result, variadic, Handler)
//   args     one letter an argument: w word, l long, p pointer
//   result   None (void), Word (AX), Long (DX:AX), Pointer (DX:AX as segment:offset)
#pragma once
#include <stdint.h>

#include "runtime/ServiceSlots.h"

namespace host {

// What a service returns, as the ROW's result names it.
enum class ServiceResult : uint8_t {
    None,      // void
    Word,      // AX
    Long,      // DX:AX
    Pointer,   // DX:AX as segment:offset
};

}  // namespace host

#define TARN_SERVICE_ROWS(ROW)                                                            \
    ROW(host::kLongMul,       "long_mul",       "ll",   Long,    false, LongMul)          \
    ROW(host::kFopen,         "fopen",          "pp",   Pointer, false, Fopen)            \
    ROW(host::kFseek,         "fseek",          "plw",  Word,    false, Fseek)            \
    ROW(host::kFgets,         "fgets",          "pwp",  Pointer, false, Fgets)            \
    ROW(host::kFgetc,         "fgetc",          "p",    Word,    false, Fgetc)            \
    ROW(host::kFclose,        "fclose",         "p",    Word,    false, Fclose)           \
    ROW(host::kPutcUser,      "putc_user",      "w",    Word,    false, PutcUser)         \
    ROW(host::kFread,         "fread",          "pwwp", Word,    false, Fread)            \
    ROW(host::kPrintfUser,    "printf_user",    "p",    Word,    true,  PrintfUser)       \
    ROW(host::kSprintf,       "sprintf",        "pp",   Word,    true,  Sprintf)          \
    ROW(host::kSetvbuf,       "setvbuf",        "ppww", Word,    false, Setvbuf)          \
    ROW(host::kFeof,          "feof",           "p",    Word,    false, Feof)             \
    ROW(host::kIsdigit,       "isdigit",        "w",    Word,    false, Isdigit)          \
    ROW(host::kIsxdigit,      "isxdigit",       "w",    Word,    false, Isxdigit)         \
    ROW(host::kToupper,       "toupper",        "w",    Word,    false, Toupper)          \
    ROW(host::kInt86,         "int86",          "wpp",  Word,    false, Int86)            \
    ROW(host::kInt86x,        "int86x",         "wppp", Word,    false, Int86x)           \
    ROW(host::kDosFindFirst,  "_dos_findfirst", "pwp",  Word,    false, FindFirst)        \
    ROW(host::kDosFindNext,   "_dos_findnext",  "p",    Word,    false, FindNext)         \
    ROW(host::kUnlink,        "unlink",         "p",    Word,    false, Unlink)           \
    ROW(host::kAccess,        "access",         "pw",   Word,    false, Access)           \
    ROW(host::kAtoi,          "atoi",           "p",    Word,    false, Atoi)             \
    ROW(host::kFree,          "free",           "p",    None,    false, Free)             \
    ROW(host::kMalloc,        "malloc",         "w",    Pointer, false, Malloc)           \
    ROW(host::kGetenv,        "getenv",         "p",    Pointer, false, Getenv)           \
    ROW(host::kMemcpy,        "memcpy",         "ppw",  Pointer, false, Memcpy)           \
    ROW(host::kMemmove,       "memmove",        "ppw",  Pointer, false, Memmove)          \
    ROW(host::kStrcpy,        "strcpy",         "pp",   Pointer, false, Strcpy)           \
    ROW(host::kStrcat,        "strcat",         "pp",   Pointer, false, Strcat)           \
    ROW(host::kStrchr,        "strchr",         "pw",   Pointer, false, Strchr)           \
    ROW(host::kStrrchr,       "strrchr",        "pw",   Pointer, false, Strrchr)          \
    ROW(host::kStrstr,        "strstr",         "pp",   Pointer, false, Strstr)           \
    ROW(host::kStrtok,        "strtok",         "pp",   Pointer, false, Strtok)           \
    ROW(host::kStrlen,        "strlen",         "p",    Word,    false, Strlen)           \
    ROW(host::kStrupr,        "strupr",         "p",    Pointer, false, Strupr)           \
    ROW(host::kDelay,         "delay",          "l",    None,    false, Delay)            \
    ROW(host::kMenuFunction,  "menu_function",  "wp",   Word,    false, MenuFunction)     \
    ROW(host::kWaitKeyIn,     "wait_key_in",    "p",    Word,    false, WaitKeyIn)        \
    ROW(host::kPeekKey,       "peek_key",       "",     Word,    false, PeekKey)          \
    ROW(host::kGotoxyUser,    "gotoxy_user",    "ww",   None,    false, GotoxyUser)       \
    ROW(host::kSetcolorUser,  "setcolor_user",  "w",    None,    false, SetcolorUser)     \
    ROW(host::kClreolUser,    "clreol_user",    "",     None,    false, ClreolUser)
