// The plug-in's memory as the emulated host sees it: the emulator's 1 MiB, with
// the image's segment as the plug-in's own memory and the host arena for the
// host's objects. The host writes only into the image and into its own live
// objects; it reads anything above the null page.
#pragma once
#include "host/core/Guest.h"
#include "host/emu/HostArena.h"
#include "host/emu/Machine.h"

namespace tarn::emu {

class EmulatedMemory : public GuestMemory {
public:
    EmulatedMemory(Machine& machine, Addr imageBase, std::uint32_t imageBytes, std::uint16_t dataSegment);

    void read(Addr a, void* out, std::size_t n) override;
    void write(Addr a, const void* in, std::size_t n) override;
    std::string readCString(Addr a, std::size_t max = 65535) override;
    // In place: the guest's memory is the host's (Machine::memory).
    std::string_view viewCString(Addr a, std::string& scratch, std::size_t max = 65535) override;
    Addr allocHost(std::size_t n) override;
    void freeHost(Addr a) override;
    bool isPluginMemory(Addr a) const override;
    Addr fromSegmentOffset(std::uint16_t segment, std::uint16_t offset) override;

    // A pointer result as the image receives it in DX:AX: our data segment for
    // addresses in the image, a normal host far pointer otherwise, 0:0 for null.
    std::uint32_t toFarPointer(Addr a) const;
    // A far pointer argument (segment in the high word) as an address; 0 for null.
    static Addr fromFarPointer(std::uint32_t farPointer);

private:
    void checkReadable(Addr a, std::size_t n) const;

    Machine& machine_;
    Addr imageBase_;
    std::uint32_t imageBytes_;
    std::uint16_t dataSegment_;
    HostArena arena_;
};

}  // namespace tarn::emu
