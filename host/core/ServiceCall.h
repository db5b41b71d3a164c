// One service call as a handler sees it: its arguments, checked and read from
// the plug-in's memory, and the call log line it builds while it runs.
// Private to host/core.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/CoreState.h"
#include "host/core/Guest.h"
#include "host/core/ServiceShapes.h"
#include "host/core/ServiceSignatures.h"

namespace tarn {

class ServiceCall {
public:
    ServiceCall(CoreState& state, GuestMemory& memory, CallArgs& args, const ServiceSignature& signature);

    CoreState& state;
    GuestMemory& memory;
    CallArgs& args;

    std::string_view name() const { return signature_.name; }
    [[noreturn]] void fault(const std::string& what) const;

    // Arguments by position (from 0). The text forms are added to the log line.
    std::int16_t intArg(int index);               // shown in decimal
    std::uint16_t wordArg(int index);             // shown in decimal, unsigned
    std::uint8_t charArg(int index);              // shown as 'c'
    std::int32_t longArg(int index);
    // A string the call reads; a null pointer or one that runs past readable
    // memory ends the run.
    std::string stringArg(int index);
    // A string or null (shown NULL).
    std::string optionalStringArg(int index, bool& isNull);
    // A buffer the call writes into (shown "buf"); a null pointer ends the run.
    Addr bufferArg(int index);
    // A pointer the call uses, shown as its caller gives it (NULL, a host object, ptr).
    Addr pointerArg(int index);
    // A FILE handle: one of ours that is open, else the run ends.
    OpenFile& fileArg(int index, Addr* object = nullptr);
    // Adds an argument's text as it is.
    void showArg(std::string text);

    void result(std::string text) {
        if (logging_) result_ = std::move(text);
    }
    // A fixed text ("NULL", "EOF"): nothing is made when nobody keeps the log.
    void result(const char* text) {
        if (logging_) result_ = text;
    }
    void effect(std::string text) {
        if (logging_) effects_.push_back(std::move(text));
    }
    // False when nobody keeps the log: then nothing of the line is made.
    bool logging() const { return logging_; }
    void heapCall() { heap_ = true; }

    // Shows a pointer result: NULL, argN(+k) inside an argument, a host object, ptr.
    std::string describePointer(Addr p) const;
    // Writes to the plug-in's memory and notes the range as lying in argument index.
    void writeTo(int index, Addr at, const void* data, std::size_t n);
    // The string at a, at most max bytes, without a fault for a missing NUL past max.
    std::string readBounded(Addr a, std::size_t max);

    std::string line() const;

private:
    struct Range {
        Addr start = 0;
        std::size_t size = 0;
    };
    void noteRange(int index, Addr start, std::size_t size);

    const ServiceSignature& signature_;
    std::vector<std::string> shownArgs_;
    std::vector<Range> ranges_;
    std::vector<std::string> effects_;
    std::string result_;
    bool heap_ = false;
    bool logging_ = true;
};

// The handlers, one a row of the service table (ServiceShapes.h), by service
// family in FileServices, StringServices, UserServices and DosServices.
#define TARN_DECLARE_HANDLER(slot, name, args, result, variadic, Handler) std::uint64_t handle##Handler(ServiceCall&);
TARN_SERVICE_ROWS(TARN_DECLARE_HANDLER)
#undef TARN_DECLARE_HANDLER

}  // namespace tarn
