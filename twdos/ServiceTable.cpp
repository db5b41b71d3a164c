// The services TWDOS serves, one a row of the table both hosts share
// (runtime/ServiceRows.h), and the dispatcher every service thunk calls.
#include "twdos/HostState.h"
#include "twdos/ServiceCall.h"
#include "runtime/ServiceSlots.h"

extern "C" {
extern uint16_t twdos_service_slot;
extern uint16_t twdos_service_caller_ds;
extern uint16_t twdos_service_args[];
[[noreturn]] void twdos_abort_run();
}

namespace twdos {

namespace {

#define TWDOS_SERVICE_ROW(slot, name, args, result, variadic, Handler) \
    ServiceShape{slot, name, args, ResultShape::result, variadic, serveCall<slot, serve##Handler>},

constexpr ServiceShape kServices[] = {TARN_SERVICE_ROWS(TWDOS_SERVICE_ROW)};

#undef TWDOS_SERVICE_ROW

// The row of a slot, or null for a slot no host provides.
const ServiceShape* serviceOf(uint8_t slot) {
    for (const ServiceShape& s : kServices)
        if (s.slot == slot) return &s;
    return nullptr;
}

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

}  // namespace twdos

using namespace twdos;

// Called by the service thunk of twdos_service_slot on our own stack; the
// result goes back to the plug-in in DX:AX.
extern "C" uint32_t twdosService() {
    const auto slot = static_cast<uint8_t>(twdos_service_slot);
    const ServiceShape* entry = serviceOf(slot);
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
        why.add(" (slot ");
        why.addUnsigned(slot);
        why.add(") called with DS = ");
        why.addUnsigned(twdos_service_caller_ds, 16, true, 4);
        why.add(" instead of the host's data segment ");
        why.addUnsigned(ownSegment(), 16, true, 4);
        endRun(line.data(), why.data());
    }
    ServiceCall call(*entry, twdos_service_args, kArgWords);
    const uint32_t result = entry->handler(call);
    call.logLine();
    switch (entry->result) {
        case ResultShape::None: return 0;
        case ResultShape::Word: return result & 0xFFFF;
        case ResultShape::Long:
        case ResultShape::Pointer: break;
    }
    return result;
}
