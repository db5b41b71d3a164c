// The character and string services the native plug-in calls most (isdigit,
// isxdigit, toupper, atoi, strlen, strtok), each a function of its own in the
// service table: while nobody keeps the call log, it reads the plug-in's
// strings in place where the memory the host knows holds them and lets the
// core count the call, with no dispatch, argument readers or virtual calls.
// Anything it cannot plainly do (a log kept, a pointer outside known memory,
// a string running into other memory, a NUL strtok cannot write) goes the
// whole way through the core's call(), with its checks and its messages.
#pragma once
#include <cstdint>

namespace tarn {

// The direct service for slot, or null for a slot that has none.
void* directServiceFor(std::uint8_t slot);

}  // namespace tarn
