// A node message file of any bytes through the whole job, with the example's
// kind of language file beside it: the run ends, the file is gone only when the
// job read it to its end, and nothing is read or written outside a buffer.
#include <cstdlib>

#include "job/NodeMessageDelivery.h"
#include "job/PromptOutput.h"
#include "runtime/HostData.h"
#include "tests/fuzz/FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarn::BbsSetup setup = tarn::fuzz::quietSetup();
    setup.host.environment["DOROZ"] = "C:\\DOROZ";
    setup.userFlags = host::USER_ANSI | host::USER_PAUSE;
    for (int i = 0; i < 8; ++i) setup.host.keys.push_back({static_cast<std::uint16_t>('\r'), 0});
    tarn::fuzz::FuzzHost& host = tarn::fuzz::FuzzHost::instance();
    host.write("DOROZ\\NODE1.RA", data, size);
    // A caller who runs out of keys ends the run with a HostFault: a result, not a crash.
    host.run(setup, [] {
        job::PromptOutput output;
        job::deliverNodeMessage(output);
    });
    return 0;
}
