// The stand-in host's row of each service slot, expanded from the table both
// hosts share (runtime/ServiceRows.h): its arguments and result as the
// host's large-model C calling convention passes them, and its handler. The
// emulated binding reads the stack by it, the native binding picks a thunk by
// it, the core calls the handler and decodes the call log by it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/ServiceRows.h"
#include "services/ServiceRow.h"

namespace tarn {

class ServiceCall;

// A slot's handler: does the service, fills in the log, returns the result.
using ServiceHandler = std::uint64_t (*)(ServiceCall& call);

using ResultKind = host::ServiceResult;

using ServiceSignature = services::ServiceRow<ServiceHandler>;

// The most fixed arguments a service takes (fread, setvbuf, int86x).
constexpr std::size_t kMaxServiceArgs = 4;

// The signature of a slot, or null for a slot the host does not provide.
const ServiceSignature* signatureOf(std::uint8_t slot);

}  // namespace tarn
