#include "host/session/InProcessHost.h"

#include "host/session/SessionSetup.h"

namespace tarn {

InProcessHost::InProcessHost(const BbsSetup& setup, const LinkedPlugin& plugin)
    : core_(std::make_unique<HostCore>(SessionSetup::hostSetup(setup))),
      memory_(std::make_unique<NativeMemory>(plugin.segmentBases)) {
    core_->beginLoad();
    NativeServices::fill(plugin.serviceTable, *plugin.dataBlock, *core_, *memory_, SessionSetup::handover(setup));
}

InProcessHost::~InProcessHost() {
    core_->endLoad(*memory_);
    NativeServices::deactivate();
}

}  // namespace tarn
