// A display file of any bytes through showTextFile, paused at the screen's
// length: no read or write outside a buffer, and the display ends.
#include "display/TextFileDisplay.h"
#include "runtime/HostData.h"
#include "terminal/StandardHandlers.h"
#include "tests/fuzz/FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarn::BbsSetup setup = tarn::fuzz::quietSetup();
    setup.userFlags = host::USER_ANSI | host::USER_PAUSE;
    setup.screenLength = 8;
    for (int i = 0; i < 16; ++i) setup.host.keys.push_back({static_cast<std::uint16_t>('\r'), 0});
    tarn::fuzz::FuzzHost& host = tarn::fuzz::FuzzHost::instance();
    host.write("SHOW.ANS", data, size);
    host.run(setup, [] {
        terminal::StandardChain chain;
        display::showTextFile("C:\\SHOW.ANS", nullptr, &chain.stream);
    });
    return 0;
}
