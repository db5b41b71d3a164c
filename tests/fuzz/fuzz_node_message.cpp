// A node message file of any bytes through the whole job, in the example BBS:
// its settings, its language file and its display files, so that the prompt
// codes a message holds show real prompts. The run ends, the file is gone only
// when the job read it to its end, and nothing is read or written outside a
// buffer.
#include <cstdlib>

#include "job/NodeMessageDelivery.h"
#include "job/PromptOutput.h"
#include "tests/fuzz/FuzzHost.h"
#include "tools/tarnhost/BbsSettings.h"

namespace {

// The example's setup over the fuzz drive, which gets the example's files at
// the first input; the caller presses Enter at every prompt.
const tarn::BbsSetup& exampleSetup(tarn::fuzz::FuzzHost& host) {
    static const tarn::BbsSetup setup = [&host] {
        tarn::BbsSetup example = tarn::BbsSettings::load(TW_EXAMPLE_BBS);
        example.host.keepCallLog = false;
        example.host.keys.clear();
        for (int i = 0; i < 8; ++i) example.host.keys.push_back({static_cast<std::uint16_t>('\r'), 0});
        host.copyIn(TW_EXAMPLE_BBS "/TXT", "TXT");
        host.copyIn(TW_EXAMPLE_LANGUAGE, "LANG");
        return example;
    }();
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarn::fuzz::FuzzHost& host = tarn::fuzz::FuzzHost::instance();
    const tarn::BbsSetup& setup = exampleSetup(host);
    host.write("DOROZ\\NODE1.RA", data, size);
    // A caller who runs out of keys ends the run with a HostFault: a result, not a crash.
    host.run(setup, [] {
        job::PromptOutput output;
        job::deliverNodeMessage(output);
    });
    return 0;
}
