// The image build as a binding: NODEMSG.EXE (or a probe image) loaded into the
// CPU emulator as the host would load it, its entries called by 16-bit far
// calls, every service call trapped and answered by the host core.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include "host/core/Binding.h"

namespace tarn {

struct EmulatorOptions {
    // Count the instructions executed inside the image (slower; for benchmarks).
    bool countInstructions = false;
    // One entry call that runs longer than this fails as runaway. Counted in
    // basic blocks, each at least one instruction, so never stricter than said.
    std::uint64_t instructionBudget = 2'000'000'000;
    // The n-th allocation of a load (from 1) fails, as the host's malloc does for
    // the native build.
    std::optional<unsigned> failMallocAt;
};

// HostFault when the file is not an image of this project's image build.
// The first binding of a process for the image and the options that
// prepareEmulatedBinding was given, the file still holding that image, takes
// the engine it made.
std::unique_ptr<Binding> makeEmulatedBinding(const std::filesystem::path& image, const EmulatorOptions& options);

// For a server that forks a process for each session: makes the engine of the
// next load of this image ahead, the image placed and protected and its code
// translated (no code of it run), so that each forked process starts from it
// and shares the translated code and the untouched memory with the server.
// HostFault when the image cannot be loaded.
void prepareEmulatedBinding(const std::filesystem::path& image, const EmulatorOptions& options);

}  // namespace tarn
