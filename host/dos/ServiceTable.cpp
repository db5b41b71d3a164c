// The services TWDOS serves, by slot of the table both hosts share
// (host/core/ServiceShapes.h), and the dispatcher every service thunk calls.
#include "host/dos/HostState.h"
#include "host/dos/ServiceCall.h"
#include "runtime/ServiceSlots.h"

extern "C" {
// A call arrives through these globals and not as C++ parameters: the slot, the caller's DS and
// the argument words. twdosService reads them.
extern uint16_t twdos_service_slot;
extern uint16_t twdos_service_caller_ds;
extern uint16_t twdos_service_args[];
// endRun is itself marked noreturn and relies on this one not coming back.
[[noreturn]] void twdos_abort_run();
}

namespace twdos {

// The handlers share one signature, so that a single table can hold them. A new service needs its
// declaration here, a row in kHandlers and an entry in the shared shapes; leaving out the row or
// the shape stops the build.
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

// Ties a slot number to its handler. The slot is stored in the row, so the order of the rows has
// no meaning.
struct Handler {
    uint8_t slot;
    ServiceHandler serve;
};

// What serves each slot of the shared table (host/core/ServiceShapes.h).
constexpr Handler kHandlers[] = {
    {host::kLongMul, serveLongMul},
    {host::kFopen, serveFopen},
    {host::kFseek, serveFseek},
    {host::kFgets, serveFgets},
    {host::kFgetc, serveFgetc},
    {host::kFclose, serveFclose},
    {host::kPutcUser, servePutcUser},
    {host::kFread, serveFread},
    {host::kPrintfUser, servePrintfUser},
    {host::kSprintf, serveSprintf},
    {host::kSetvbuf, serveSetvbuf},
    {host::kFeof, serveFeof},
    {host::kIsdigit, serveIsdigit},
    {host::kIsxdigit, serveIsxdigit},
    {host::kToupper, serveToupper},
    {host::kInt86, serveInt86},
    {host::kInt86x, serveInt86x},
    {host::kDosFindFirst, serveFindFirst},
    {host::kDosFindNext, serveFindNext},
    {host::kUnlink, serveUnlink},
    {host::kAccess, serveAccess},
    {host::kAtoi, serveAtoi},
    {host::kFree, serveFree},
    {host::kMalloc, serveMalloc},
    {host::kGetenv, serveGetenv},
    {host::kMemcpy, serveMemcpy},
    {host::kMemmove, serveMemmove},
    {host::kStrcpy, serveStrcpy},
    {host::kStrcat, serveStrcat},
    {host::kStrchr, serveStrchr},
    {host::kStrrchr, serveStrrchr},
    {host::kStrstr, serveStrstr},
    {host::kStrtok, serveStrtok},
    {host::kStrlen, serveStrlen},
    {host::kStrupr, serveStrupr},
    {host::kDelay, serveDelay},
    {host::kMenuFunction, serveMenuFunction},
    {host::kWaitKeyIn, serveWaitKeyIn},
    {host::kPeekKey, servePeekKey},
    {host::kGotoxyUser, serveGotoxyUser},
    {host::kSetcolorUser, serveSetcolorUser},
    {host::kClreolUser, serveClreolUser},
};

// A linear search that serves both the compile-time check and each call at run time. An unknown
// slot gives nullptr; of two rows with the same slot the first would win.
constexpr ServiceHandler handlerOf(uint8_t slot) {
    for (const Handler& h : kHandlers)
        if (h.slot == slot) return h.serve;
    return nullptr;
}

// Every service of the table is served here, and nothing else.
constexpr bool everyShapeServed() {
    // This loop finds a shape without a handler, but not a handler without a shape.
    for (const ServiceShape& s : tarn_shapes::kServiceShapes)
        if (handlerOf(s.slot) == nullptr) return false;
    // Equal counts settle the other direction: once each shape has its row, a surplus or doubled
    // row would make the 42 rows 43 and fail here.
    return sizeof kHandlers / sizeof kHandlers[0] == tarn_shapes::kServiceShapeCount;
}
// A gap between the two tables thus shows when TWDOS is built, not when a plug-in calls the
// service.
static_assert(everyShapeServed(), "TWDOS serves every service of the shared table");

// Must change together with the assembly constant. The array is declared without a size, so this
// number is what tells ServiceCall how many words it holds.
constexpr uint16_t kArgWords = 40;   // SERVICE_ARG_WORDS in PluginCalls.S

// Ends the run over a call that cannot be served. The reason is kept in state.failure and logged
// behind the call, as in "slot200() !! the plug-in called ...".
[[noreturn]] void endRun(const char* logLine, const char* why) {
    // The reason is copied into the host state because the caller's text lives in a local buffer,
    // which is of no use once the run is aborted.
    Text failure(state.failure, HostState::kFailureBytes);
    failure.add(why);
    state.failed = true;
    state.callLog.write(logLine);
    state.callLog.write(" !! ");
    state.callLog.write(state.failure);
    state.callLog.write("\r\n", 2);
    // Must come before the abort, which does not return: whatever is still buffered has to be
    // written out here.
    state.flushAll();
    twdos_abort_run();
}

}  // namespace

}  // namespace twdos

using namespace twdos;

// Called by the service thunk of twdos_service_slot on our own stack; the
// result goes back to the plug-in in DX:AX.
extern "C" uint32_t twdosService() {
    const auto slot = static_cast<uint8_t>(twdos_service_slot);
    const ServiceShape* entry = tarn_shapes::shapeOf(slot);
    const ServiceHandler handler = handlerOf(slot);
    char lineStorage[96];
    Text line(lineStorage, sizeof lineStorage);
    // The test comes first because all that follows uses entry and handler. There is no entry to
    // take a name from, so the log shows the bare slot number.
    if (entry == nullptr || handler == nullptr) {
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
        why.add(" (slot ");
        why.addUnsigned(slot);
        why.add(") called with DS = ");
        why.addUnsigned(twdos_service_caller_ds, 16, true, 4);
        why.add(" instead of the host's data segment ");
        why.addUnsigned(ownSegment(), 16, true, 4);
        endRun(line.data(), why.data());
    }
    // The entry describes the service, the array holds its raw argument words, and the handler
    // reads them through this object.
    ServiceCall call(*entry, twdos_service_args, kArgWords);
    const uint32_t result = handler(call);
    // Comes after the handler, which adds arguments, result and effects to the line while it
    // works.
    call.logLine();
    // The entry decides how much of the result counts. None clears both registers, and Word clears
    // DX, so 0x0001FFFF goes back as 0xFFFF. Long and Pointer need all 32 bits and pass unchanged.
    switch (entry->result) {
        case tarn_shapes::ResultShape::None: return 0;
        case tarn_shapes::ResultShape::Word: return result & 0xFFFF;
        case tarn_shapes::ResultShape::Long:
        case tarn_shapes::ResultShape::Pointer: break;
    }
    return result;
}
