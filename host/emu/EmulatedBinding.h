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
std::unique_ptr<Binding> makeEmulatedBinding(const std::filesystem::path& image, const EmulatorOptions& options);

}  // namespace tarn
