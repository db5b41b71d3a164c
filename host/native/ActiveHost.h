// The host the native thunks serve now, shared by the service table's thunks
// (NativeServices) and the direct services. Private to host/native.
#pragma once
#include <csetjmp>
#include <string>

namespace tarn {

class HostCore;
class NativeMemory;

struct ActiveHost {
    HostCore* core = nullptr;
    NativeMemory* memory = nullptr;
    std::jmp_buf* target = nullptr;
    // The direct services answer without the core's call(): nobody keeps the call log.
    bool direct = false;
};

// Plain data, initialized before anything runs: every service call reads it,
// without the guard a function's static would cost.
extern ActiveHost theActiveHost;

// The message of the fault that ended the last call.
std::string& faultMessage();

}  // namespace tarn
