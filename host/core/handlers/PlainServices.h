// The work of the character and string services that touch only the plug-in's
// memory, without their call log line, for the logged handlers. The native
// binding's direct services (host/native) answer the same from services/.
// Private to host/core.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/CoreState.h"
#include "host/core/Guest.h"
#include "services/Characters.h"

namespace tarn::plain {

using services::isDigit;
using services::isHexDigit;
using services::toUpper;

// atoi as the host's C library has it: an int of 16 bits that wraps.
std::uint16_t atoiValue(std::string_view text);

// One strtok step: the token's address (0 when nothing is left) and its text.
// text is the string given now (ignored when startNull: the rest of the string
// an earlier call left is read then, in place where the memory can show it,
// else into earlier). Writes the NUL that ends the token and keeps
// where the next call goes on; a HostFault leaves the plug-in's memory and the
// state as they were.
struct Token {
    Addr at = 0;
    std::string_view text;
};
Token strtokStep(CoreState& state, GuestMemory& memory, Addr given, bool startNull, std::string_view text,
                 std::string_view delimiters, std::string& earlier);

}  // namespace tarn::plain
