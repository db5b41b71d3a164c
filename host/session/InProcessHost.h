// The stand-in host serving the plug-in's pieces linked into this very process
// (the unit tests, the benchmark, tarnhost render --ops) rather than a loaded
// plug-in: a HostCore for the setup's drive C:, with the linked service table
// and data block filled for one load, and emptied again when the object goes.
#pragma once
#include <memory>

#include "host/core/HostCore.h"
#include "host/native/NativeMemory.h"
#include "host/native/NativeServices.h"
#include "host/session/Session.h"
#include "runtime/native/NativeAbi.h"

namespace tarn {

// The plug-in's own tables, as its native runtime defines them.
struct LinkedPlugin {
    void** serviceTable;
    runtime::NativeDataBlock* dataBlock;
    const void* const* segmentBases;

    // Those of the plug-in linked into this executable.
    static LinkedPlugin linked() { return {tw_native_service_table, &tw_native_data_block, tw_native_segment_bases}; }
};

class InProcessHost {
public:
    InProcessHost(const BbsSetup& setup, const LinkedPlugin& plugin);
    // Over a view of memory that outlives this host (and is made once for many).
    InProcessHost(const BbsSetup& setup, const LinkedPlugin& plugin, NativeMemory& memory);
    ~InProcessHost();
    InProcessHost(const InProcessHost&) = delete;
    InProcessHost& operator=(const InProcessHost&) = delete;

    HostCore& core() { return *core_; }
    NativeMemory& memory() { return *memory_; }

private:
    InProcessHost(const BbsSetup& setup, const LinkedPlugin& plugin, std::unique_ptr<NativeMemory> own,
                  NativeMemory* borrowed);

    std::unique_ptr<HostCore> core_;
    std::unique_ptr<NativeMemory> ownMemory_;
    NativeMemory* memory_;
};

}  // namespace tarn
