// One service call as a TWDOS service sees it: the argument words the thunk
// copied from the plug-in's stack, read by the slot's signature, and the call
// log line it builds while it runs, in the stand-in host's format (see
// host/core/CallLog.h): name(arg, arg) = result -> effect, effect.
#pragma once
#include <stdint.h>

#include "runtime/ServiceRows.h"
#include "services/ServiceRow.h"
#include "twdos/Dos.h"
#include "twdos/Text.h"

namespace twdos {

struct HostFile;
class ServiceCall;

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

    // Arguments by position (from 0), read by the signature; the values after
    // the fixed arguments one by one.
    uint16_t word(int index) const;
    uint32_t dword(int index) const;
    Far pointer(int index) const { return Far::fromRaw(dword(index)); }
    uint16_t nextWord();
    uint32_t nextLong();
    Far nextPointer() { return Far::fromRaw(nextLong()); }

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
    // A new argument's text, to append to.
    Text& newArg();
    void showArg(const char* text) { newArg().add(text); }

    Text& result() { return result_; }
    Text& newEffect();
    void heapCall() { heap_ = true; }

    // NULL, argN(+k) inside an argument, a host object, FILE#n, ptr.
    void describePointer(Text& out, Far p) const;
    // Writes into the plug-in's memory and notes the range as argument index's.
    void writeTo(int index, Far at, const void* data, uint16_t n);
    void noteRange(int index, Far start, uint16_t size);

    // Ends the run: the line goes to the log with "!! name: what".
    [[noreturn]] void fault(const char* what);
    // Writes the finished line to the call log.
    void logLine();

private:
    static constexpr int kMaxRanges = 5;
    void writeLine();
    struct Range {
        uint32_t start;
        uint16_t size;
    };

    const ServiceShape& shape_;
    const uint16_t* words_;
    uint16_t wordCount_;
    uint16_t nextVarWord_;
    Range ranges_[kMaxRanges];
    bool heap_ = false;
    bool anyArg_ = false;
    bool anyEffect_ = false;
    Text args_;
    Text result_;
    Text effects_;
};

}  // namespace twdos
