// One service call as a TWDOS service sees it: the argument words the thunk
// copied from the plug-in's stack, read by the slot's signature, and the call
// log line it builds while it runs, in the stand-in host's format (see
// host/core/CallLog.h): name(arg, arg) = result -> effect, effect. A service
// gets the call typed by its slot (Call<Slot>), which reads argument I only
// where the slot's row has one of that kind, so that a service and its row
// cannot change alone.
#pragma once
#include <stdint.h>

#include "runtime/ServiceRows.h"
#include "services/CallLogForm.h"
#include "services/RowArguments.h"
#include "services/ServiceRow.h"
#include "twdos/Dos.h"
#include "twdos/Text.h"

namespace twdos {

struct HostFile;
class ServiceCall;

// TWDOS's Text, for the log shapes of services/ (DosLog.h, CallLogForm.h).
struct LogOut {
    Text& t;
    void text(const char* s) { t.add(s); }
    void hexByte(uint8_t v) { t.addHexByte(v); }
    void hexWord(uint16_t v) { t.addHexWord(v); }
    void number(uint32_t v) { t.addUnsigned(v); }
    void quoted(const char* s, uint16_t n) { t.addQuoted(s, n); }
};
template <uint8_t Slot>
class Call;

using ServiceHandler = uint32_t (*)(ServiceCall& call);

using ResultShape = host::ServiceResult;

// A row of the service table (runtime/ServiceRows.h) as TWDOS serves it.
using ServiceShape = services::ServiceRow<ServiceHandler>;

class ServiceCall {
public:
    static constexpr uint16_t kStringBytes = 1024;   // the longest string a service reads
    // The log line's parts; one call at a time, so their storage is static. An
    // fread of 2 KiB of bytes that all need escapes still fits the effects.
    static constexpr uint16_t kArgsBytes = 2048;
    static constexpr uint16_t kResultBytes = 160;
    static constexpr uint16_t kEffectsBytes = 8704;

    ServiceCall(const ServiceShape& shape, const uint16_t* words, uint16_t wordCount);

    // The values after the fixed arguments, one by one (Call<Slot>::values()
    // of a row that takes them).
    class Values {
    public:
        uint16_t nextWord() { return call_.nextWord(); }
        uint32_t nextLong() { return call_.nextLong(); }
        Far nextPointer() { return Far::fromRaw(call_.nextLong()); }

    private:
        template <uint8_t Slot>
        friend class Call;
        explicit Values(ServiceCall& call) : call_(call) {}
        ServiceCall& call_;
    };

    // A new argument's text, to append to.
    Text& newArg();
    void showArg(const char* text) { newArg().add(text); }

    Text& result() { return result_; }
    Text& newEffect();
    void heapCall() { heap_ = true; }

    // NULL, argN(+k) inside an argument, a host object, FILE#n, ptr.
    void describePointer(Text& out, Far p) const;

    // Ends the run: the line goes to the log with "!! name: what".
    [[noreturn]] void fault(const char* what);
    // Writes the finished line to the call log.
    void logLine();

private:
    template <uint8_t Slot>
    friend class Call;

    // Arguments by position (from 0), read by the signature, for Call<Slot>,
    // which checks each position against the row; the values after the fixed
    // arguments one by one.
    uint16_t word(int index) const;
    uint32_t dword(int index) const;
    Far pointer(int index) const { return Far::fromRaw(dword(index)); }
    uint16_t nextWord();
    uint32_t nextLong();

    // Arguments read and shown in the log line.
    int16_t intArg(int index);
    uint16_t wordArg(int index);
    uint8_t charArg(int index);
    int32_t longArg(int index);
    // A string the call reads into to; a null pointer ends the run.
    uint16_t stringArg(int index, char* to, uint16_t capacity = kStringBytes);
    uint16_t optionalStringArg(int index, char* to, uint16_t capacity, bool& isNull);
    Far bufferArg(int index);    // shown "buf"; a null pointer ends the run
    Far pointerArg(int index);   // shown as describePointer shows it
    HostFile& fileArg(int index);
    // Writes into the plug-in's memory and notes the range as argument index's.
    void writeTo(int index, Far at, const void* data, uint16_t n);
    void noteRange(int index, Far start, uint16_t size);

    static constexpr int kMaxRanges = 5;
    void writeLine();

    const ServiceShape& shape_;
    const uint16_t* words_;
    uint16_t wordCount_;
    uint16_t nextVarWord_;
    services::ArgumentRanges<uint32_t, uint16_t, kMaxRanges> ranges_;
    bool heap_ = false;
    bool anyArg_ = false;
    bool anyEffect_ = false;
    Text args_;
    Text result_;
    Text effects_;
};

// The typed call a service takes (by value: it refers to the call), whose
// readers are checked against the slot's row as services/RowArguments.h says
// (noteRange a p reader too); the rest is the call's own.
template <uint8_t Slot>
class Call {
public:
    explicit Call(ServiceCall& call) : call_(call) {}
    operator ServiceCall&() const { return call_; }   // NOLINT: a typed call is the call

    template <int I> uint16_t word() const { check<I, 'w'>(); return call_.word(I); }
    template <int I> uint32_t dword() const { check<I, 'l'>(); return call_.dword(I); }
    template <int I> Far pointer() const { check<I, 'p'>(); return call_.pointer(I); }
    template <int I> int16_t intArg() { check<I, 'w'>(); return call_.intArg(I); }
    template <int I> uint16_t wordArg() { check<I, 'w'>(); return call_.wordArg(I); }
    template <int I> uint8_t charArg() { check<I, 'w'>(); return call_.charArg(I); }
    template <int I> int32_t longArg() { check<I, 'l'>(); return call_.longArg(I); }
    template <int I> uint16_t stringArg(char* to, uint16_t capacity = ServiceCall::kStringBytes) {
        check<I, 'p'>();
        return call_.stringArg(I, to, capacity);
    }
    template <int I> uint16_t optionalStringArg(char* to, uint16_t capacity, bool& isNull) {
        check<I, 'p'>();
        return call_.optionalStringArg(I, to, capacity, isNull);
    }
    template <int I> Far bufferArg() { check<I, 'p'>(); return call_.bufferArg(I); }
    template <int I> Far pointerArg() { check<I, 'p'>(); return call_.pointerArg(I); }
    template <int I> HostFile& fileArg() { check<I, 'p'>(); return call_.fileArg(I); }
    template <int I> void writeTo(Far at, const void* data, uint16_t n) {
        check<I, 'p'>();
        call_.writeTo(I, at, data, n);
    }
    template <int I> void noteRange(Far start, uint16_t size) {
        check<I, 'p'>();
        call_.noteRange(I, start, size);
    }
    ServiceCall::Values values() {
        services::expectValues<Slot>();
        return ServiceCall::Values(call_);
    }

    Text& newArg() { return call_.newArg(); }
    void showArg(const char* text) { call_.showArg(text); }
    Text& result() { return call_.result(); }
    Text& newEffect() { return call_.newEffect(); }
    void heapCall() { call_.heapCall(); }
    void describePointer(Text& out, Far p) const { call_.describePointer(out, p); }
    [[noreturn]] void fault(const char* what) { call_.fault(what); }

private:
    template <int I, char Letter> static constexpr void check() { services::expectArgument<Slot, I, Letter>(); }

    ServiceCall& call_;
};

// TWDOS's services, one for each row of runtime/ServiceRows.h (in the four
// *Services.cpp, a family each), each taking its slot's typed call named after
// it (FgetsCall for serveFgets).
#define TWDOS_DECLARE_HANDLER(slot, name, args, result, variadic, Handler) \
    using Handler##Call = Call<slot>;                                        \
    uint32_t serve##Handler(Handler##Call);
TARN_SERVICE_ROWS(TWDOS_DECLARE_HANDLER)
#undef TWDOS_DECLARE_HANDLER

// A row's entry in the table: its service on the call typed by its slot.
template <uint8_t Slot, uint32_t (*Handler)(Call<Slot>)>
uint32_t serveCall(ServiceCall& call) {
    return Handler(Call<Slot>(call));
}

}  // namespace twdos
