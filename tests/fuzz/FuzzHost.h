// What every plug-in fuzz target shares: an in-process host over a fresh drive
// for one input, with the call log off (nobody reads it) and the plug-in's
// screen state back at its start, so that each input runs alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/ScreenState.h"
#include "tests/support/NativeHostFixture.h"

namespace tarn::fuzz {

inline BbsSetup quietSetup() {
    BbsSetup setup;
    setup.keepCallLog = false;
    return setup;
}

inline std::string bytesOf(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline void freshScreenState() { terminal::screenState() = terminal::kInitialScreenState; }

}  // namespace tarn::fuzz
