// The C library's string, memory and character services, and long_mul, on far
// pointers into any memory.
#include "twdos/HostState.h"
#include "twdos/ServiceCall.h"
#include "services/CallLogForm.h"
#include "services/Characters.h"
#include "services/StringSearch.h"

namespace twdos {

namespace {

uint32_t predicate(ServiceCall& call, bool yes) {
    call.result().add(yes ? "1" : "0");
    return yes ? 1 : 0;
}

uint32_t pointerResult(ServiceCall& call, Far p) {
    call.describePointer(call.result(), p);
    return p.raw();
}

void showAssigned(ServiceCall& call, const char* text, uint16_t n) {
    Text& e = call.newEffect();
    e.add("arg1=");
    e.addQuoted(text, n);
}

// What memcpy and memmove read, for the log before the write.
char copyBuffer[ServiceCall::kStringBytes * 4];

// memcpy and memmove: everything is read before anything is written, so
// overlapping ranges come out as memmove's would.
template <typename TypedCall>
uint32_t copyMemory(TypedCall& call) {
    const Far destination = call.template bufferArg<0>();
    const Far source = call.template pointer<1>();
    const uint16_t count = call.template word<2>();
    if (source.isNull() && count != 0) {
        call.showArg("NULL");
        call.fault("a null pointer where bytes are needed");
    }
    char* const bytes = copyBuffer;
    if (count > sizeof copyBuffer) call.fault("a copy longer than the host's buffer for the log");
    farRead(bytes, source, count);
    call.newArg().addQuoted(bytes, count);
    call.newArg().addUnsigned(count);
    if (count != 0) call.template writeTo<0>(destination, bytes, count);
    return pointerResult(call, destination);
}

// The far pointer s.plus(at), or null for -1.
uint32_t foundResult(ServiceCall& call, Far s, int32_t at) {
    return pointerResult(call, at < 0 ? Far{0, 0} : s.plus(static_cast<uint16_t>(at)));
}

template <typename TypedCall>
uint32_t findChar(TypedCall& call, bool last) {
    const Far s = call.template pointer<0>();
    char text[ServiceCall::kStringBytes];
    const uint16_t n = call.template stringArg<0>(text);
    const char c = static_cast<char>(call.template charArg<1>());
    return foundResult(call, s, services::findChar(text, n, c, last));
}

}  // namespace

uint32_t serveLongMul(LongMulCall call) {
    const auto a = static_cast<uint32_t>(call.longArg<0>());
    const auto b = static_cast<uint32_t>(call.longArg<1>());
    const uint32_t product = a * b;
    call.result().addDecimal(static_cast<int32_t>(product));
    return product;
}

uint32_t serveIsdigit(IsdigitCall call) { return predicate(call, services::isDigit(call.intArg<0>())); }
uint32_t serveIsxdigit(IsxdigitCall call) { return predicate(call, services::isHexDigit(call.intArg<0>())); }

uint32_t serveToupper(ToupperCall call) {
    const int16_t up = services::toUpper(call.intArg<0>());
    call.result().addDecimal(up);
    return static_cast<uint16_t>(up);
}

uint32_t serveAtoi(AtoiCall call) {
    char text[ServiceCall::kStringBytes];
    const uint16_t value = services::atoiValue(text, call.stringArg<0>(text));
    call.result().addDecimal(static_cast<int16_t>(value));
    return value;
}

uint32_t serveMemcpy(MemcpyCall call) { return copyMemory(call); }
uint32_t serveMemmove(MemmoveCall call) { return copyMemory(call); }

uint32_t serveStrcpy(StrcpyCall call) {
    const Far destination = call.bufferArg<0>();
    char source[ServiceCall::kStringBytes];
    const uint16_t n = call.stringArg<1>(source);
    call.writeTo<0>(destination, source, static_cast<uint16_t>(n + 1));
    showAssigned(call, source, n);
    return pointerResult(call, destination);
}

uint32_t serveStrcat(StrcatCall call) {
    const Far destination = call.pointer<0>();
    char joined[ServiceCall::kStringBytes * 2];
    const uint16_t start = call.stringArg<0>(joined);
    const uint16_t added = call.stringArg<1>(joined + start);
    call.writeTo<0>(destination.plus(start), joined + start, static_cast<uint16_t>(added + 1));
    showAssigned(call, joined, static_cast<uint16_t>(start + added));
    return pointerResult(call, destination);
}

uint32_t serveStrchr(StrchrCall call) { return findChar(call, false); }
uint32_t serveStrrchr(StrrchrCall call) { return findChar(call, true); }

uint32_t serveStrstr(StrstrCall call) {
    const Far s = call.pointer<0>();
    char text[ServiceCall::kStringBytes];
    char wanted[ServiceCall::kStringBytes];
    const uint16_t n = call.stringArg<0>(text);
    const uint16_t w = call.stringArg<1>(wanted);
    return foundResult(call, s, services::findText(text, n, wanted, w));
}

uint32_t serveStrtok(StrtokCall call) {
    bool startNull = false;
    const Far given = call.pointer<0>();
    char text[ServiceCall::kStringBytes];
    char delimiters[ServiceCall::kStringBytes];
    uint16_t n = call.optionalStringArg<0>(text, sizeof text, startNull);
    const uint16_t delimiterCount = call.stringArg<1>(delimiters);
    const Far at = state.strtok.start(given, startNull);
    if (at.isNull()) n = 0;
    else if (startNull) n = farString(text, sizeof text, at);
    const auto token = services::nextToken(text, n, delimiters, delimiterCount);
    if (token.delimiterAtEnd) {
        const char nul = 0;
        farWrite(at.plus(token.end), &nul, 1);
    }
    state.strtok.advance(at, token, [](Far p, uint16_t k) { return p.plus(k); });
    if (!token.found) {
        call.result().add("NULL");
        return 0;
    }
    const Far first = at.plus(token.start);
    LogOut shown{call.result()};
    services::showToken(
        shown, startNull, [&] { call.describePointer(shown.t, first); }, text + token.start,
        static_cast<uint16_t>(token.end - token.start));
    return first.raw();
}

uint32_t serveStrlen(StrlenCall call) {
    char text[ServiceCall::kStringBytes];
    const uint16_t n = call.stringArg<0>(text);
    call.result().addUnsigned(n);
    return n;
}

uint32_t serveStrupr(StruprCall call) {
    const Far s = call.pointer<0>();
    char text[ServiceCall::kStringBytes];
    const uint16_t n = call.stringArg<0>(text);
    for (uint16_t i = 0; i < n; ++i) text[i] = services::upperChar(text[i]);
    call.writeTo<0>(s, text, static_cast<uint16_t>(n + 1));
    showAssigned(call, text, n);
    return pointerResult(call, s);
}

}  // namespace twdos
