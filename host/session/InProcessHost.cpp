/*
 * Sets up a HostCore over memory that is either owned or lent, and makes it the active host for as
 * long as the object lives. Both public constructors go through the private one, and the
 * destructor ends the load before detaching.
 */
#include "host/session/InProcessHost.h"

#include "host/session/SessionSetup.h"

namespace tarn {

InProcessHost::InProcessHost(const BbsSetup& setup, const LinkedPlugin& plugin)
    : InProcessHost(setup, plugin, std::make_unique<NativeMemory>(plugin.segmentBases), nullptr) {}

InProcessHost::InProcessHost(const BbsSetup& setup, const LinkedPlugin& plugin, NativeMemory& memory)
    : InProcessHost(setup, plugin, nullptr, &memory) {}

// memory_ is initialised from ownMemory_, so ownMemory_ must stay declared before it.
InProcessHost::InProcessHost(const BbsSetup& setup, const LinkedPlugin& plugin, std::unique_ptr<NativeMemory> own,
                             NativeMemory* borrowed)
    : core_(std::make_unique<HostCore>(setup.host)),
      ownMemory_(std::move(own)),
      memory_(borrowed != nullptr ? borrowed : ownMemory_.get()) {
    core_->beginLoad();
    NativeServices::fill(plugin.serviceTable, *plugin.dataBlock, *core_, *memory_, SessionSetup::handover(setup));
}

InProcessHost::~InProcessHost() {
    core_->endLoad(*memory_);
    NativeServices::deactivate();
}

}  // namespace tarn
