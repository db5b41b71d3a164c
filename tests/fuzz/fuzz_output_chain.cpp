// Raw bytes through the job's chain of handlers, written whole and again split
// into pieces at points the input chooses: both give the same operations and
// the same screen state, and no byte is read or written outside its buffer.
#include <algorithm>
#include <cstdlib>

#include "terminal/StandardHandlers.h"
#include "tests/fuzz/FuzzHost.h"
#include "tools/tarnhost/OperationRecorder.h"

namespace {

struct Rendered {
    std::vector<std::string> ops;
    std::string state;
};

// Each split byte is the length of the next piece (0: the rest goes at once),
// written with writeString where it holds no NUL; without splits every byte
// goes through writeChar. Each render has a host of its own, whose caller's
// cursor starts where the other's did.
Rendered render(const std::string& bytes, const std::string& splits) {
    tarn::OperationRecorder recorder;
    tarn::fuzz::FuzzHost::instance().run(tarn::fuzz::quietSetup(), [&] {
        terminal::StandardChain chain;
        chain.stream.setDriver(&recorder);
        std::size_t at = 0;
        for (char split : splits) {
            const std::size_t length = static_cast<unsigned char>(split);
            if (length == 0 || at >= bytes.size()) break;
            const std::string piece = bytes.substr(at, length);
            if (piece.find('\0') == std::string::npos) chain.stream.writeString(piece.c_str());
            else for (char c : piece) chain.stream.writeChar(c);
            at += piece.size();
        }
        for (; at < bytes.size(); ++at) chain.stream.writeChar(bytes[at]);
    });
    return {recorder.ops, tarn::stateLine(terminal::screenState())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte says how many of the next bytes choose the split points.
    const std::size_t splitCount = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string splits = tarn::fuzz::bytesOf(data + 1, splitCount);
    const std::string bytes = tarn::fuzz::bytesOf(data + 1 + splitCount, size - 1 - splitCount);
    const Rendered whole = render(bytes, "");
    const Rendered split = render(bytes, splits);
    if (whole.ops != split.ops || whole.state != split.state) std::abort();
    return 0;
}
