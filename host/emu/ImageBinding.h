// The emulated binding itself (see EmulatedBinding.h for how to get one).
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "host/emu/EmulatedBinding.h"
#include "host/emu/EmulatedMemory.h"
#include "host/emu/Machine.h"
#include "host/emu/MzImage.h"

namespace tarn::emu {

class ImageBinding : public Binding {
public:
    ImageBinding(MzImage image, ImageLayout layout, const EmulatorOptions& options);
    ~ImageBinding() override;

    void load(HostCore& core, const HostHandover& handover) override;
    void callInit() override;
    std::int16_t callMain(std::int16_t a, std::int16_t b, std::int16_t c) override;
    void callExit() override;
    void unload() override;
    RunFigures figures() const override;
    EntryCheck lastEntryCheck() const override { return lastCheck_; }

    // Makes the engine of the next load now, the image placed and its code
    // translated (see prepareEmulatedBinding).
    void prepare();
    // Whether the prepared engine serves a load of this image with these
    // options (it then takes their allocation failure); false once loaded.
    bool canTake(const MzImage& image, const EmulatorOptions& options);

    // The emulated machine of the current load, for tests that look inside.
    Machine* machine() const { return machine_.get(); }
    std::uint32_t imageBase() const;

private:
    // Far-calls the entry whose far pointer is at this header offset, as a
    // Borland caller would, and checks what comes back. Returns AX.
    std::uint16_t enter(std::uint16_t headerField, const std::vector<std::uint16_t>& args, bool expectZero);
    void serviceTrap(std::uint32_t address);
    void checkStackGuard();
    void makeMachine();
    void placeImage(bool dataOnly);
    void protectImage();
    void fillHostAreas(const HostHandover& handover);
    std::uint16_t imageWord(std::uint32_t dataOffset) const;
    std::uint32_t headerFarPointer(std::uint16_t field) const;
    std::uint16_t stackHighWater() const;
    void requireLoaded(const char* what) const;

    MzImage image_;
    ImageLayout layout_;
    EmulatorOptions options_;
    std::uint16_t loadSegment_;
    std::uint16_t dataSegment_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<EmulatedMemory> memory_;
    HostCore* core_ = nullptr;
    EntryCheck lastCheck_;
    RunFigures last_;   // of the last load, once it is unloaded
    bool prepared_ = false;   // machine_ made by prepare(), nothing run in it
};

}  // namespace tarn::emu
