#include "tests/support/NativeHostFixture.h"

#include <stdexcept>

// Weak, so that session_tests (which does not link the plug-in) still links.
#pragma weak tw_native_service_table
#pragma weak tw_native_data_block
#pragma weak tw_native_segment_bases

namespace tarn::test {

NativeHost::NativeHost(BbsSetup setup) {
    if (&tw_native_data_block == nullptr)
        throw std::logic_error("NativeHost needs the plug-in linked in (unit_tests)");
    setup.host.driveC = drive_.root();
    host_ = std::make_unique<InProcessHost>(setup, LinkedPlugin::linked());
}

NativeHost::~NativeHost() = default;

}  // namespace tarn::test
