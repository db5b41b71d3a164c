// A node message whose reading fails before the end of the file. The stand-in
// host's files never fail to read, so the host's fgets is replaced here by one
// that fails after a given number of lines, with the end-of-file flag clear,
// as a DOS read error leaves it. The replaced feof reports the end after a
// bound of calls, so that a loop that did not stop would still end the test
// (and fail it) rather than hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/dos/BiosKeyboard.h"
#include "job/NodeMessageDelivery.h"
#include "job/PromptOutput.h"
#include "runtime/ServiceSlots.h"
#include "runtime/native/NativeAbi.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using tarn::BbsSetup;
using tarn::test::NativeHost;

constexpr unsigned kFeofBound = 50;

using FgetsSlot = std::uintptr_t (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
using FeofSlot = std::uintptr_t (*)(std::uintptr_t);

struct FailingReads {
    FgetsSlot realFgets = nullptr;
    FeofSlot realFeof = nullptr;
    unsigned goodReads = 0;   // reads that reach the host before they start failing
    unsigned fgetsCalls = 0;
    unsigned feofCalls = 0;
};
FailingReads reads;

std::uintptr_t failingFgets(std::uintptr_t buffer, std::uintptr_t size, std::uintptr_t file) {
    ++reads.fgetsCalls;
    if (reads.fgetsCalls <= reads.goodReads) return reads.realFgets(buffer, size, file);
    return 0;   // null, buffer untouched
}

std::uintptr_t boundedFeof(std::uintptr_t file) {
    ++reads.feofCalls;
    if (reads.feofCalls > kFeofBound) return 1;
    return reads.realFeof(file);
}

// Records the prompt output's calls.
class RecordingOutput : public job::PromptOutput {
public:
    void setUp() override { calls.push_back("setUp"); }
    void tearDown() override { calls.push_back("tearDown"); }
    void showPrompt(int16_t number, int16_t) override { calls.push_back("showPrompt " + std::to_string(number)); }
    void pressEnterPrompt() override { calls.push_back("pressEnterPrompt"); }
    std::vector<std::string> calls;
};

struct ReadErrorCase {
    unsigned goodReads;
    const char* shown;   // after the clear screen
};

TEST(JobReadError, EndsTheReadingAndKeepsTheFile) {
    const ReadErrorCase cases[] = {
        {0, ""},               // the first read fails
        {1, "first\n"},        // a failure in the middle of the file
        {2, "first\nsecond\n"},
    };
    for (const ReadErrorCase& c : cases) {
        SCOPED_TRACE(c.goodReads);
        BbsSetup setup;
        setup.host.environment["DOROZ"] = "C:\\DOROZ";
        NativeHost host(setup);
        host.drive().write("DOROZ\\NODE1.RA", "first\r\nsecond\r\nthird\r\n");
        reads = FailingReads{};
        reads.goodReads = c.goodReads;
        reads.realFgets = reinterpret_cast<FgetsSlot>(tw_native_service_table[host::kFgets]);
        reads.realFeof = reinterpret_cast<FeofSlot>(tw_native_service_table[host::kFeof]);
        tw_native_service_table[host::kFgets] = reinterpret_cast<void*>(&failingFgets);
        tw_native_service_table[host::kFeof] = reinterpret_cast<void*>(&boundedFeof);

        RecordingOutput output;
        EXPECT_EQ(host.runGuarded([&] { job::deliverNodeMessage(output); }), "");
        tw_native_service_table[host::kFgets] = reinterpret_cast<void*>(reads.realFgets);
        tw_native_service_table[host::kFeof] = reinterpret_cast<void*>(reads.realFeof);

        // One failed read ends it: no second try, no rendering of an empty buffer.
        EXPECT_EQ(reads.fgetsCalls, c.goodReads + 1);
        EXPECT_EQ(reads.feofCalls, c.goodReads + 1);
        EXPECT_EQ(host.transcript(), std::string("\x1b[2J") + c.shown);
        // Closed, but not deleted: what was not shown is not lost.
        EXPECT_EQ(host.core().openFiles(), 0u);
        EXPECT_TRUE(host.drive().exists("DOROZ\\NODE1.RA"));
        for (const std::string& line : host.log()) EXPECT_NE(line.rfind("unlink(", 0), 0u) << line;
        // The job ends as it always does.
        EXPECT_EQ(output.calls, (std::vector<std::string>{"setUp", "showPrompt 70", "pressEnterPrompt", "tearDown"}));
        EXPECT_EQ(host.keyboardBuffer(), std::vector<std::uint16_t>{0x000D});
    }
}

}  // namespace
