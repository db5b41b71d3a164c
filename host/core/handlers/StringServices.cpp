// The C library's string, memory and character services, and long_mul.
#include <cctype>
#include <cstring>
#include <vector>

#include "host/core/handlers/PlainServices.h"
#include "host/core/handlers/ServiceCall.h"
#include "services/StringSearch.h"
#include "services/Tokenizer.h"

namespace tarn {

namespace {

constexpr std::uint64_t kWordMask = 0xFFFF;
constexpr std::uint64_t kLongMask = 0xFFFFFFFF;

std::uint64_t word(std::int32_t v) { return static_cast<std::uint64_t>(v) & kWordMask; }

// Shows a predicate's answer and returns it: 1 or 0.
std::uint64_t predicate(ServiceCall& call, bool yes) {
    call.result().number(yes ? 1 : 0);
    return yes ? 1 : 0;
}

// Copies text plus its NUL to the buffer argument.
template <int Index, typename TypedCall>
void putString(TypedCall& call, Addr at, const std::string& text) {
    call.template writeTo<Index>(at, text.c_str(), text.size() + 1);
}

std::uint64_t pointerResult(ServiceCall& call, Addr p) {
    call.describePointer(call.result(), p);
    return p;
}

template <typename TypedCall>
std::uint64_t copyMemory(TypedCall& call) {
    const Addr destination = call.template bufferArg<0>();
    const Addr source = call.template pointer<1>();
    const std::uint16_t count = call.template word<2>();
    if (source == 0 && count != 0) {
        call.showArg("NULL");
        call.fault("argument 2 is a null pointer where bytes are needed");
    }
    // Read all before writing: overlapping ranges come out as memmove's would.
    std::vector<char> bytes(count);
    if (count != 0) call.memory.read(source, bytes.data(), count);
    call.arg().quoted(std::string_view(bytes.data(), bytes.size()));
    call.arg().number(count);
    if (count != 0) call.template writeTo<0>(destination, bytes.data(), count);
    return pointerResult(call, destination);
}

// s + at for what services/StringSearch.h found, or null.
std::uint64_t foundResult(ServiceCall& call, Addr s, std::int32_t at) { return pointerResult(call, at < 0 ? 0 : s + at); }

template <typename TypedCall>
std::uint64_t findChar(TypedCall& call, bool last) {
    const Addr s = call.template pointer<0>();
    const std::string_view text = call.template stringView<0>();
    const char c = static_cast<char>(call.template charArg<1>());
    return foundResult(call, s, services::findChar(text.data(), text.size(), c, last));
}

}  // namespace

namespace plain {

std::uint16_t atoiValue(std::string_view text) { return services::atoiValue(text.data(), text.size()); }

Token strtokStep(CoreState& state, GuestMemory& memory, Addr given, bool startNull, std::string_view text,
                 std::string_view delimiters, std::string& earlier) {
    const Addr at = state.strtok.start(given, startNull);
    if (at == 0) text = {};
    else if (startNull) text = memory.viewCString(at, earlier);
    const auto token = services::nextToken(text.data(), text.size(), delimiters.data(), delimiters.size());
    if (token.delimiterAtEnd) {
        const char nul = 0;
        memory.write(at + token.end, &nul, 1);
    }
    state.strtok.advance(at, token, [](Addr p, std::size_t n) { return p + n; });
    if (!token.found) return {};
    return {at + token.start, text.substr(token.start, token.end - token.start)};
}

}  // namespace plain

std::uint64_t handleLongMul(LongMulCall call) {
    const auto a = static_cast<std::uint32_t>(call.longArg<0>());
    const auto b = static_cast<std::uint32_t>(call.longArg<1>());
    const std::uint32_t product = a * b;
    call.result().number(static_cast<std::int32_t>(product));
    return product & kLongMask;
}

std::uint64_t handleIsdigit(IsdigitCall call) { return predicate(call, plain::isDigit(call.intArg<0>())); }
std::uint64_t handleIsxdigit(IsxdigitCall call) { return predicate(call, plain::isHexDigit(call.intArg<0>())); }

std::uint64_t handleToupper(ToupperCall call) {
    const std::int16_t up = plain::toUpper(call.intArg<0>());
    call.result().number(up);
    return word(up);
}

std::uint64_t handleAtoi(AtoiCall call) {
    const std::uint16_t value = plain::atoiValue(call.stringView<0>());
    call.result().number(static_cast<std::int16_t>(value));
    return value;
}

std::uint64_t handleMemcpy(MemcpyCall call) { return copyMemory(call); }
std::uint64_t handleMemmove(MemmoveCall call) { return copyMemory(call); }

std::uint64_t handleStrcpy(StrcpyCall call) {
    const Addr destination = call.bufferArg<0>();
    const std::string source = call.stringArg<1>();
    putString<0>(call, destination, source);
    call.effect().text("arg1=").quoted(source);
    return pointerResult(call, destination);
}

std::uint64_t handleStrcat(StrcatCall call) {
    const Addr destination = call.pointer<0>();
    const std::string start = call.stringArg<0>();
    const std::string source = call.stringArg<1>();
    putString<0>(call, destination + start.size(), source);
    if (call.logging()) call.effect().text("arg1=").quoted(start + source);
    return pointerResult(call, destination);
}

std::uint64_t handleStrchr(StrchrCall call) { return findChar(call, false); }
std::uint64_t handleStrrchr(StrrchrCall call) { return findChar(call, true); }

std::uint64_t handleStrstr(StrstrCall call) {
    const Addr s = call.pointer<0>();
    const std::string_view text = call.stringView<0>();
    const std::string_view wanted = call.stringView<1>();
    return foundResult(call, s, services::findText(text.data(), text.size(), wanted.data(), wanted.size()));
}

std::uint64_t handleStrtok(StrtokCall call) {
    bool startNull = false;
    const Addr given = call.pointer<0>();
    // Both strings are read in place: the call's one write, the NUL that ends
    // the token, comes after the last read of the delimiters and past the token.
    const std::string_view text = call.optionalStringView<0>(startNull);
    const std::string_view delimiters = call.stringView<1>();
    std::string earlier;   // the rest of the string of an earlier call
    const plain::Token token = plain::strtokStep(call.state, call.memory, given, startNull, text, delimiters, earlier);
    if (token.at == 0) {
        call.result().text("NULL");
        return 0;
    }
    if (call.logging()) {
        LogOut shown{call.result()};
        services::showToken(
            shown, startNull, [&] { call.describePointer(shown.log, token.at); }, token.text.data(), token.text.size());
    }
    return token.at;
}

std::uint64_t handleStrlen(StrlenCall call) {
    const std::string_view text = call.stringView<0>();
    call.result().number(static_cast<std::int64_t>(text.size()));
    return text.size() & kWordMask;
}

std::uint64_t handleStrupr(StruprCall call) {
    const Addr s = call.pointer<0>();
    std::string text = call.stringArg<0>();
    for (char& c : text) c = services::upperChar(c);
    putString<0>(call, s, text);
    call.effect().text("arg1=").quoted(text);
    return pointerResult(call, s);
}

}  // namespace tarn
