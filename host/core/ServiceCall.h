// One service call as a handler sees it: its arguments, checked and read from
// the plug-in's memory, and the values of its call log line, drafted while it
// runs (see CallLog.h).
// Private to host/core.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/CallLog.h"
#include "host/core/CoreState.h"
#include "host/core/Guest.h"
#include "runtime/ServiceRows.h"
#include "host/core/ServiceSignatures.h"

namespace tarn {

class ServiceCall {
public:
    // draft: where the call's line goes, or null when nobody keeps the log.
    ServiceCall(CoreState& state, GuestMemory& memory, CallArgs& args, const ServiceSignature& signature,
                CallLog::Draft* draft);

    CoreState& state;
    GuestMemory& memory;
    CallArgs& args;

    std::string_view name() const { return signature_.name; }
    [[noreturn]] void fault(const std::string& what) const;

    // Arguments by position (from 0). Each is added to the log line.
    std::int16_t intArg(int index);               // shown in decimal
    std::uint16_t wordArg(int index);             // shown in decimal, unsigned
    std::uint8_t charArg(int index);              // shown as 'c'
    std::int32_t longArg(int index);
    // A string the call reads; a null pointer or one that runs past readable
    // memory ends the run.
    std::string stringArg(int index);
    // A string or null (shown NULL).
    std::string optionalStringArg(int index, bool& isNull);
    // The same for a call that only reads the string: it is not copied where
    // the memory can show it in place, so it is valid until the call writes
    // to the plug-in's memory.
    std::string_view stringView(int index);
    std::string_view optionalStringView(int index, bool& isNull);
    // A buffer the call writes into (shown "buf"); a null pointer ends the run.
    Addr bufferArg(int index);
    // A pointer the call uses, shown as its caller gives it (NULL, a host object, ptr).
    Addr pointerArg(int index);
    // A FILE handle: one of ours that is open, else the run ends.
    OpenFile& fileArg(int index, Addr* object = nullptr);

    // The parts of the log line a handler adds itself: a new argument, the
    // result (replacing one given before), a new effect. They take nothing when
    // the log is not kept.
    LogText arg() { return draft_ ? draft_->newArg() : LogText(); }
    LogText result() { return draft_ ? draft_->newResult() : LogText(); }
    LogText effect() { return draft_ ? draft_->newEffect() : LogText(); }
    void showArg(std::string_view text) { arg().text(text); }
    // False when nobody keeps the log: then nothing of the line is made.
    bool logging() const { return draft_ != nullptr; }
    void heapCall() {
        if (draft_) draft_->markHeapCall();
    }

    // Shows a pointer: NULL, argN(+k) inside an argument, a host object, ptr.
    void describePointer(LogText out, Addr p) const;
    // Writes to the plug-in's memory and notes the range as lying in argument index.
    void writeTo(int index, Addr at, const void* data, std::size_t n);
    // The string at a, at most max bytes, without a fault for a missing NUL past max.
    std::string readBounded(Addr a, std::size_t max);

private:
    struct Range {
        Addr start = 0;
        std::size_t size = 0;
    };
    void noteRange(int index, Addr start, std::size_t size);
    // The string argument index at p, not null: read, noted and shown.
    std::string_view stringAt(int index, Addr p);

    const ServiceSignature& signature_;
    CallLog::Draft* draft_;
    std::array<Range, kMaxServiceArgs> ranges_{};
};

// The handlers, one a row of the service table (runtime/ServiceRows.h), by service
// family in FileServices, StringServices, UserServices and DosServices.
#define TARN_DECLARE_HANDLER(slot, name, args, result, variadic, Handler) std::uint64_t handle##Handler(ServiceCall&);
TARN_SERVICE_ROWS(TARN_DECLARE_HANDLER)
#undef TARN_DECLARE_HANDLER

}  // namespace tarn
