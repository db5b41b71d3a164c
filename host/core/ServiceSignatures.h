// The shape of each host service: its arguments and its result, as the host's
// large-model C calling convention passes them. The emulated binding reads the
// stack by it; the core's call log decodes by it.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarn {

enum class ArgKind : std::uint8_t {
    Word,      // int, char, unsigned: one 16-bit word
    Long,      // long: two words
    Pointer,   // far pointer: offset word, then segment word
};

// In the order of tarn_shapes::ResultShape (host/core/ServiceShapes.h), the
// table both hosts share.
enum class ResultKind : std::uint8_t {
    None,      // void
    Word,      // AX
    Long,      // DX:AX
    Pointer,   // DX:AX as segment:offset
};

struct ServiceSignature {
    std::uint8_t slot;
    std::string_view name;
    std::string_view args;   // one letter an argument: w word, l long, p pointer; "..." after them for varargs
    ResultKind result;
    bool variadic;
};

// The signature of a slot, or null for a slot the host does not provide.
const ServiceSignature* signatureOf(std::uint8_t slot);

}  // namespace tarn
