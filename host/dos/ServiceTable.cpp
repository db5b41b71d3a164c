// The services TWDOS serves, by slot, with the shape the host's calling
// convention gives their arguments (as host/core/ServiceSignatures.cpp has
// them for the stand-in host), and the dispatcher every service thunk calls.
#include "host/dos/HostState.h"
#include "host/dos/ServiceCall.h"
#include "runtime/ServiceSlots.h"

extern "C" {
extern uint16_t twdos_service_slot;
extern uint16_t twdos_service_caller_ds;
extern uint16_t twdos_service_args[];
[[noreturn]] void twdos_abort_run();
}

namespace twdos {

uint32_t serveLongMul(ServiceCall&);
uint32_t serveFopen(ServiceCall&);
uint32_t serveFseek(ServiceCall&);
uint32_t serveFgets(ServiceCall&);
uint32_t serveFgetc(ServiceCall&);
uint32_t serveFclose(ServiceCall&);
uint32_t servePutcUser(ServiceCall&);
uint32_t serveFread(ServiceCall&);
uint32_t servePrintfUser(ServiceCall&);
uint32_t serveSprintf(ServiceCall&);
uint32_t serveSetvbuf(ServiceCall&);
uint32_t serveFeof(ServiceCall&);
uint32_t serveIsdigit(ServiceCall&);
uint32_t serveIsxdigit(ServiceCall&);
uint32_t serveToupper(ServiceCall&);
uint32_t serveInt86(ServiceCall&);
uint32_t serveInt86x(ServiceCall&);
uint32_t serveFindFirst(ServiceCall&);
uint32_t serveFindNext(ServiceCall&);
uint32_t serveUnlink(ServiceCall&);
uint32_t serveAccess(ServiceCall&);
uint32_t serveAtoi(ServiceCall&);
uint32_t serveFree(ServiceCall&);
uint32_t serveMalloc(ServiceCall&);
uint32_t serveGetenv(ServiceCall&);
uint32_t serveMemcpy(ServiceCall&);
uint32_t serveMemmove(ServiceCall&);
uint32_t serveStrcpy(ServiceCall&);
uint32_t serveStrcat(ServiceCall&);
uint32_t serveStrchr(ServiceCall&);
uint32_t serveStrrchr(ServiceCall&);
uint32_t serveStrstr(ServiceCall&);
uint32_t serveStrtok(ServiceCall&);
uint32_t serveStrlen(ServiceCall&);
uint32_t serveStrupr(ServiceCall&);
uint32_t serveDelay(ServiceCall&);
uint32_t serveMenuFunction(ServiceCall&);
uint32_t serveWaitKeyIn(ServiceCall&);
uint32_t servePeekKey(ServiceCall&);
uint32_t serveGotoxyUser(ServiceCall&);
uint32_t serveSetcolorUser(ServiceCall&);
uint32_t serveClreolUser(ServiceCall&);

namespace {

using R = Result;

constexpr ServiceEntry kServices[] = {
    {host::kLongMul, "long_mul", "ll", R::Long, serveLongMul},
    {host::kFopen, "fopen", "pp", R::Pointer, serveFopen},
    {host::kFseek, "fseek", "plw", R::Word, serveFseek},
    {host::kFgets, "fgets", "pwp", R::Pointer, serveFgets},
    {host::kFgetc, "fgetc", "p", R::Word, serveFgetc},
    {host::kFclose, "fclose", "p", R::Word, serveFclose},
    {host::kPutcUser, "putc_user", "w", R::Word, servePutcUser},
    {host::kFread, "fread", "pwwp", R::Word, serveFread},
    {host::kPrintfUser, "printf_user", "p", R::Word, servePrintfUser},
    {host::kSprintf, "sprintf", "pp", R::Word, serveSprintf},
    {host::kSetvbuf, "setvbuf", "ppww", R::Word, serveSetvbuf},
    {host::kFeof, "feof", "p", R::Word, serveFeof},
    {host::kIsdigit, "isdigit", "w", R::Word, serveIsdigit},
    {host::kIsxdigit, "isxdigit", "w", R::Word, serveIsxdigit},
    {host::kToupper, "toupper", "w", R::Word, serveToupper},
    {host::kInt86, "int86", "wpp", R::Word, serveInt86},
    {host::kInt86x, "int86x", "wppp", R::Word, serveInt86x},
    {host::kDosFindFirst, "_dos_findfirst", "pwp", R::Word, serveFindFirst},
    {host::kDosFindNext, "_dos_findnext", "p", R::Word, serveFindNext},
    {host::kUnlink, "unlink", "p", R::Word, serveUnlink},
    {host::kAccess, "access", "pw", R::Word, serveAccess},
    {host::kAtoi, "atoi", "p", R::Word, serveAtoi},
    {host::kFree, "free", "p", R::None, serveFree},
    {host::kMalloc, "malloc", "w", R::Pointer, serveMalloc},
    {host::kGetenv, "getenv", "p", R::Pointer, serveGetenv},
    {host::kMemcpy, "memcpy", "ppw", R::Pointer, serveMemcpy},
    {host::kMemmove, "memmove", "ppw", R::Pointer, serveMemmove},
    {host::kStrcpy, "strcpy", "pp", R::Pointer, serveStrcpy},
    {host::kStrcat, "strcat", "pp", R::Pointer, serveStrcat},
    {host::kStrchr, "strchr", "pw", R::Pointer, serveStrchr},
    {host::kStrrchr, "strrchr", "pw", R::Pointer, serveStrrchr},
    {host::kStrstr, "strstr", "pp", R::Pointer, serveStrstr},
    {host::kStrtok, "strtok", "pp", R::Pointer, serveStrtok},
    {host::kStrlen, "strlen", "p", R::Word, serveStrlen},
    {host::kStrupr, "strupr", "p", R::Pointer, serveStrupr},
    {host::kDelay, "delay", "l", R::None, serveDelay},
    {host::kMenuFunction, "menu_function", "wp", R::Word, serveMenuFunction},
    {host::kWaitKeyIn, "wait_key_in", "p", R::Word, serveWaitKeyIn},
    {host::kPeekKey, "peek_key", "", R::Word, servePeekKey},
    {host::kGotoxyUser, "gotoxy_user", "ww", R::None, serveGotoxyUser},
    {host::kSetcolorUser, "setcolor_user", "w", R::None, serveSetcolorUser},
    {host::kClreolUser, "clreol_user", "", R::None, serveClreolUser},
};

constexpr uint16_t kArgWords = 40;   // SERVICE_ARG_WORDS in PluginCalls.S

[[noreturn]] void endRun(const char* logLine, const char* why) {
    Text failure(state.failure, HostState::kFailureBytes);
    failure.add(why);
    state.failed = true;
    state.callLog.write(logLine);
    state.callLog.write(" !! ");
    state.callLog.write(state.failure);
    state.callLog.write("\r\n", 2);
    state.flushAll();
    twdos_abort_run();
}

}  // namespace

const ServiceEntry* serviceOf(uint8_t slot) {
    for (const ServiceEntry& e : kServices)
        if (e.slot == slot) return &e;
    return nullptr;
}

}  // namespace twdos

using namespace twdos;

// Called by the service thunk of twdos_service_slot on our own stack; the
// result goes back to the plug-in in DX:AX.
extern "C" uint32_t twdosService() {
    const auto slot = static_cast<uint8_t>(twdos_service_slot);
    const ServiceEntry* entry = serviceOf(slot);
    char lineStorage[96];
    Text line(lineStorage, sizeof lineStorage);
    if (entry == nullptr) {
        line.add("slot");
        line.addUnsigned(slot);
        line.add("()");
        char whyStorage[96];
        Text why(whyStorage, sizeof whyStorage);
        why.add("the plug-in called service slot ");
        why.addUnsigned(slot);
        why.add(", which the host does not provide");
        endRun(line.data(), why.data());
    }
    // The gate loads the host's data segment before every call.
    if (twdos_service_caller_ds != ownSegment()) {
        line.add(entry->name);
        line.add("()");
        char whyStorage[128];
        Text why(whyStorage, sizeof whyStorage);
        why.add("host service ");
        why.add(entry->name);
        why.add(" called with DS = ");
        why.addUnsigned(twdos_service_caller_ds, 16, true, 4);
        why.add(" instead of the host's data segment ");
        why.addUnsigned(ownSegment(), 16, true, 4);
        endRun(line.data(), why.data());
    }
    ServiceCall call(*entry, twdos_service_args, kArgWords);
    const uint32_t result = entry->handler(call);
    call.logLine();
    switch (entry->result) {
        case Result::None: return 0;
        case Result::Word: return result & 0xFFFF;
        case Result::Long:
        case Result::Pointer: break;
    }
    return result;
}
