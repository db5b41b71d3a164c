// What every plug-in fuzz target shares: one in-process host for all the inputs
// of a process. The temporary drive and the host's view of the plug-in's memory
// are made once, as making them (a directory tree, the process's stack from
// /proc/self/maps) costs more than a short input's whole run; each input gets
// a fresh HostCore over them, with the call log off (nobody reads it), and the
// plug-in's screen state back at its start, so that each input runs alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/native/NativeMemory.h"
#include "host/native/NativeServices.h"
#include "host/session/InProcessHost.h"
#include "terminal/ScreenState.h"
#include "tests/support/TempDrive.h"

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

class FuzzHost {
public:
    static FuzzHost& instance() {
        static FuzzHost host;
        return host;
    }

    // The one drive C: of every run. A run writes the files it reads; the
    // plug-in makes none, so nothing of an earlier input is left to be read.
    const test::TempDrive& drive() const { return drive_; }

    // Runs f as the host runs an entry, against a fresh core for the setup (its
    // driveC is the drive), with the screen state at its start. A HostFault in
    // a service call ends f; the host's blocks are given back either way.
    template <typename F>
    void run(BbsSetup setup, F&& f) {
        setup.driveC = drive_.root();
        freshScreenState();
        {
            InProcessHost host(setup, LinkedPlugin::linked(), memory_);
            try {
                NativeServices::runGuarded(std::forward<F>(f));
            } catch (const HostFault&) {
                // A caller who ran out of keys or a bad pointer: a result, not a crash.
            }
        }
        memory_.releaseHostBlocks();
    }

private:
    FuzzHost() : memory_(LinkedPlugin::linked().segmentBases) {}

    test::TempDrive drive_;
    NativeMemory memory_;
};

}  // namespace tarn::fuzz
