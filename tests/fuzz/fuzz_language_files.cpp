// A language file and its index of any bytes (the input split in two at the
// point its last two bytes give, so that a plain language file seeds it) through prompt lookup and showPrompt for a range of numbers: no
// read or write outside a buffer, and every lookup ends.
#include <algorithm>

#include "language/PromptContext.h"
#include "terminal/StandardHandlers.h"
#include "tests/fuzz/FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    size -= 2;
    const std::size_t split = std::min<std::size_t>(size, data[size] | static_cast<std::size_t>(data[size + 1]) << 8);
    tarn::BbsSetup setup = tarn::fuzz::quietSetup();
    setup.systemDirectory = "C:\\LANG";
    setup.languageName = "ENGLISH";
    for (int i = 0; i < 8; ++i) setup.host.keys.push_back({static_cast<std::uint16_t>('\r'), 0});
    tarn::fuzz::FuzzHost& host = tarn::fuzz::FuzzHost::instance();
    host.write("LANG\\ENGLISH.TWL", data, split);
    host.write("LANG\\ENGLISH.TLI", data + split, size - split);
    host.run(setup, [] {
        terminal::StandardChain chain;
        language::PromptContext context(&chain.stream);
        for (int16_t number = -1; number <= 12; ++number) context.showPrompt(number, 0);
    });
    return 0;
}
