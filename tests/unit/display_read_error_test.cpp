// A display file whose reading fails before its end. The host's fgetc is
// replaced here by one that fails after a given number of characters with the
// end-of-file flag clear, as a DOS read error leaves it; the replaced feof
// reports the end after a bound of calls, so that a loop that did not stop
// would still end the test (and fail it) rather than hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "display/TextFileDisplay.h"
#include "runtime/ServiceSlots.h"
#include "runtime/native/NativeAbi.h"
#include "terminal/ScreenState.h"
#include "terminal/StandardHandlers.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using tarn::test::NativeHost;

constexpr unsigned kFeofBound = 100;
constexpr std::uintptr_t kEofWord = 0xFFFF;

using FgetcSlot = std::uintptr_t (*)(std::uintptr_t);
using FeofSlot = std::uintptr_t (*)(std::uintptr_t);

struct FailingReads {
    FgetcSlot realFgetc = nullptr;
    FeofSlot realFeof = nullptr;
    unsigned goodReads = 0;
    unsigned fgetcCalls = 0;
    unsigned feofCalls = 0;
};
FailingReads reads;

std::uintptr_t failingFgetc(std::uintptr_t file) {
    ++reads.fgetcCalls;
    if (reads.fgetcCalls <= reads.goodReads) return reads.realFgetc(file);
    return kEofWord;
}

std::uintptr_t boundedFeof(std::uintptr_t file) {
    ++reads.feofCalls;
    if (reads.feofCalls > kFeofBound) return 1;
    return reads.realFeof(file);
}

TEST(DisplayReadError, EndsTheDisplayAndSaysTheFileWasNotShown) {
    for (unsigned goodReads : {0u, 1u, 5u}) {
        SCOPED_TRACE(goodReads);
        NativeHost host;
        host.drive().write("NEWS.ASC", "abcdefghij");
        terminal::screenState() = terminal::kInitialScreenState;
        reads = FailingReads{};
        reads.goodReads = goodReads;
        reads.realFgetc = reinterpret_cast<FgetcSlot>(tw_native_service_table[host::kFgetc]);
        reads.realFeof = reinterpret_cast<FeofSlot>(tw_native_service_table[host::kFeof]);
        tw_native_service_table[host::kFgetc] = reinterpret_cast<void*>(&failingFgetc);
        tw_native_service_table[host::kFeof] = reinterpret_cast<void*>(&boundedFeof);

        int16_t result = -1;
        EXPECT_EQ(host.runGuarded([&] {
            terminal::StandardChain chain;
            result = display::showTextFile("C:\\NEWS.ASC", nullptr, &chain.stream);
        }), "");
        tw_native_service_table[host::kFgetc] = reinterpret_cast<void*>(reads.realFgetc);
        tw_native_service_table[host::kFeof] = reinterpret_cast<void*>(reads.realFeof);

        // The first failed read ends it, the file is closed, and the result is
        // not DisplayDone: the file was not shown to its end.
        EXPECT_EQ(result, display::DisplayNotOpened);
        EXPECT_EQ(reads.fgetcCalls, goodReads + 1);
        EXPECT_EQ(host.transcript(), std::string("abcdefghij").substr(0, goodReads));
        EXPECT_EQ(host.core().openFiles(), 0u);
    }
}

}  // namespace
