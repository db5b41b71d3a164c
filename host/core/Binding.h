// One build of the plug-in as a session drives it: loaded once, its entries
// called, unloaded. Below the bindings and the sessions, which both use it. The
// native binding runs the shared object in this process;
// the emulated binding runs the image in the CPU emulator.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

class HostCore;

// What the host hands the plug-in at load time, as bytes and strings; each
// binding places them in guest memory and points the data block at them.
struct HostHandover {
    std::int16_t nodeNumber = 1;
    std::vector<std::uint8_t> userRecord;     // the host's byte layout (languageName at 0x227, ...)
    std::vector<std::uint8_t> configRecord;   // directory strings at their fixed offsets
    std::string systemDirectory;              // data block +0x38
    std::string directory7;                   // data block +0x34
};

// Figures of one load, for tests and benchmarks.
struct RunFigures {
    std::uint32_t stackHighWater = 0;      // bytes of the plug-in's stack used (image)
    std::uint32_t heapHighWater = 0;       // bytes of the plug-in's own heap used (image)
    std::uint64_t instructions = 0;        // executed inside the image, when counting was asked for
    // The same by load-module offset of the instruction (empty unless counting).
    std::vector<std::uint64_t> instructionsAt;
};

// A host register snapshot the image must give back (Borland callee-saved).
struct EntryCheck {
    bool registersRestored = true;   // DS, SS:SP, SI, DI, BP as before the call
    std::string detail;              // what differed, when something did
};

class Binding {
public:
    virtual ~Binding() = default;
    // Loads a fresh copy of the plug-in; its static data starts from the image's values.
    virtual void load(HostCore& core, const HostHandover& handover) = 0;
    virtual void callInit() = 0;
    // Returns the main entry's result (the plug-in always answers 0).
    virtual std::int16_t callMain(std::int16_t a, std::int16_t b, std::int16_t c) = 0;
    virtual void callExit() = 0;
    virtual void unload() = 0;
    virtual RunFigures figures() const = 0;
    // After each entry call: were the host's registers given back as a Borland caller expects?
    virtual EntryCheck lastEntryCheck() const = 0;
};

}  // namespace tarn
