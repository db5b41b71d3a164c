// One service call as a handler sees it: its arguments, checked and read from
// the plug-in's memory, and the values of its call log line, drafted while it
// runs (see CallLog.h). A handler gets the call typed by its slot (Call<Slot>),
// which reads argument I only where the slot's row has one of that kind, so
// that a handler and its row cannot change alone.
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
#include "host/core/handlers/ServiceSignatures.h"
#include "services/CallLogForm.h"
#include "services/RowArguments.h"

namespace tarn {

template <std::uint8_t Slot>
class Call;

// A part of the call's line, for the log shapes of services/ (DosLog.h,
// CallLogForm.h).
struct LogOut {
    LogText log;
    void text(const char* s) { log.text(s); }
    void hexByte(std::uint8_t v) { log.hexByte(v); }
    void hexWord(std::uint16_t v) { log.hexWord(v); }
    void number(std::uint32_t v) { log.number(v); }
    void quoted(const char* s, std::size_t n) { log.quoted(std::string_view(s, n)); }
};

class ServiceCall {
public:
    // draft: where the call's line goes, or null when nobody keeps the log.
    ServiceCall(CoreState& state, GuestMemory& memory, CallArgs& args, const ServiceSignature& signature,
                CallLog::Draft* draft);

    CoreState& state;
    GuestMemory& memory;

    std::string_view name() const { return signature_.name; }
    [[noreturn]] void fault(const std::string& what) const;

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
    // The string at a, at most max bytes, without a fault for a missing NUL past max.
    std::string readBounded(Addr a, std::size_t max);

private:
    template <std::uint8_t Slot>
    friend class Call;

    // Arguments by position (from 0), for Call<Slot>, which checks each
    // position against the row. Each is added to the log line.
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
    // Writes to the plug-in's memory and notes the range as lying in argument index.
    void writeTo(int index, Addr at, const void* data, std::size_t n);

    void noteRange(int index, Addr start, std::size_t size);
    // The string argument index at p, not null: read, noted and shown.
    std::string_view stringAt(int index, Addr p);

    CallArgs& args;
    const ServiceSignature& signature_;
    CallLog::Draft* draft_;
    services::ArgumentRanges<Addr, std::size_t, kMaxServiceArgs> ranges_{};
};

// A call of the service in Slot, each argument read checked against its row
// as services/RowArguments.h says. The rest is the call's own; it stands for
// the call where a helper takes one. A handler takes it by value: it is a
// reference to the call.
template <std::uint8_t Slot>
class Call {
public:
    explicit Call(ServiceCall& call) : state(call.state), memory(call.memory), call_(call) {}
    operator ServiceCall&() const { return call_; }   // NOLINT: a typed call is the call

    CoreState& state;
    GuestMemory& memory;

    template <int I> std::uint16_t word() { check<I, 'w'>(); return call_.args.word(I); }
    template <int I> std::uint32_t dword() { check<I, 'l'>(); return call_.args.dword(I); }
    template <int I> Addr pointer() { check<I, 'p'>(); return call_.args.pointer(I); }
    template <int I> std::int16_t intArg() { check<I, 'w'>(); return call_.intArg(I); }
    template <int I> std::uint16_t wordArg() { check<I, 'w'>(); return call_.wordArg(I); }
    template <int I> std::uint8_t charArg() { check<I, 'w'>(); return call_.charArg(I); }
    template <int I> std::int32_t longArg() { check<I, 'l'>(); return call_.longArg(I); }
    template <int I> std::string stringArg() { check<I, 'p'>(); return call_.stringArg(I); }
    template <int I> std::string optionalStringArg(bool& isNull) {
        check<I, 'p'>();
        return call_.optionalStringArg(I, isNull);
    }
    template <int I> std::string_view stringView() { check<I, 'p'>(); return call_.stringView(I); }
    template <int I> std::string_view optionalStringView(bool& isNull) {
        check<I, 'p'>();
        return call_.optionalStringView(I, isNull);
    }
    template <int I> Addr bufferArg() { check<I, 'p'>(); return call_.bufferArg(I); }
    template <int I> Addr pointerArg() { check<I, 'p'>(); return call_.pointerArg(I); }
    template <int I> OpenFile& fileArg(Addr* object = nullptr) { check<I, 'p'>(); return call_.fileArg(I, object); }
    template <int I> void writeTo(Addr at, const void* data, std::size_t n) {
        check<I, 'p'>();
        call_.writeTo(I, at, data, n);
    }
    // The values after the fixed arguments (printf_user, sprintf).
    VarArgs& values() {
        services::expectValues<Slot>();
        return call_.args.varargs();
    }

    std::string_view name() const { return call_.name(); }
    [[noreturn]] void fault(const std::string& what) const { call_.fault(what); }
    LogText arg() { return call_.arg(); }
    LogText result() { return call_.result(); }
    LogText effect() { return call_.effect(); }
    void showArg(std::string_view text) { call_.showArg(text); }
    bool logging() const { return call_.logging(); }
    void heapCall() { call_.heapCall(); }
    void describePointer(LogText out, Addr p) const { call_.describePointer(out, p); }
    std::string readBounded(Addr a, std::size_t max) { return call_.readBounded(a, max); }

private:
    template <int I, char Letter> static constexpr void check() { services::expectArgument<Slot, I, Letter>(); }

    ServiceCall& call_;
};

// The handlers, one a row of the service table (runtime/ServiceRows.h), by service
// family in FileServices, StringServices, UserServices and DosServices; each
// takes its slot's call, named after it (FgetsCall for handleFgets).
#define TARN_DECLARE_HANDLER(slot, name, args, result, variadic, Handler) \
    using Handler##Call = Call<slot>;                                       \
    std::uint64_t handle##Handler(Handler##Call);
TARN_SERVICE_ROWS(TARN_DECLARE_HANDLER)
#undef TARN_DECLARE_HANDLER

// A row's entry in the table: its handler on the call typed by its slot.
template <std::uint8_t Slot, std::uint64_t (*Handler)(Call<Slot>)>
std::uint64_t serveCall(ServiceCall& call) {
    return Handler(Call<Slot>(call));
}

}  // namespace tarn
