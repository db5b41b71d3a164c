// The native build as a binding: the plug-in's shared object, opened afresh for
// every load (so its static data starts from its initial values) and closed
// after, with its service table and data block filled by NativeServices.
#pragma once
#include <filesystem>
#include <memory>

#include "host/native/NativeMemory.h"
#include "host/core/Binding.h"

namespace runtime {
struct NativePluginHeader;
}

namespace tarn {

class NativeBinding : public Binding {
public:
    // The value the host writes into the header's hostDataSegment natively,
    // where segments mean nothing ("HS").
    static constexpr std::uint16_t kHostDataSegment = 0x5348;
    static constexpr std::uint16_t kSdkVersion = 215;

    explicit NativeBinding(std::filesystem::path sharedObject);
    ~NativeBinding() override;

    // HostFault when the object cannot be opened or is not a plug-in.
    void load(HostCore& core, const HostHandover& handover) override;
    void callInit() override;
    std::int16_t callMain(std::int16_t a, std::int16_t b, std::int16_t c) override;
    void callExit() override;
    void unload() override;
    RunFigures figures() const override { return {}; }
    // Natively the plug-in runs on the host's own stack and registers: nothing to check.
    EntryCheck lastEntryCheck() const override { return {}; }

private:
    void requireLoaded(const char* what) const;

    std::filesystem::path path_;
    std::filesystem::path loadedPath_;   // path_ as the set of loaded objects knows it
    void* handle_ = nullptr;
    runtime::NativePluginHeader* header_ = nullptr;
    HostCore* core_ = nullptr;
    std::unique_ptr<NativeMemory> memory_;
};

}  // namespace tarn
