#include "tests/support/NativeHostFixture.h"

#include <stdexcept>

#include "host/session/SessionSetup.h"
#include "runtime/native/NativeAbi.h"

// Weak, so that session_tests (which does not link the plug-in) still links.
#pragma weak tw_native_service_table
#pragma weak tw_native_data_block
#pragma weak tw_native_segment_bases

namespace tarn::test {

NativeHost::NativeHost(BbsSetup setup) {
    if (&tw_native_data_block == nullptr)
        throw std::logic_error("NativeHost needs the plug-in linked in (unit_tests)");
    setup.driveC = drive_.root();
    core_ = std::make_unique<HostCore>(SessionSetup::hostSetup(setup));
    memory_ = std::make_unique<NativeMemory>(tw_native_segment_bases);
    core_->beginLoad();
    NativeServices::fill(tw_native_service_table, tw_native_data_block, *core_, *memory_,
                         SessionSetup::handover(setup));
}

NativeHost::~NativeHost() {
    core_->endLoad(*memory_);
    NativeServices::deactivate();
}

}  // namespace tarn::test
