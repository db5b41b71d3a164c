// Faults only the emulated host can catch, provoked by the runtime probe: a
// runaway loop, a write outside the image's segment and the host stack, a host
// call with the wrong DS, a stack overrun. Each ends the run with a message
// that says what happened and where, and the session (not the test process)
// takes the blow.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "host/emu/MemoryMap.h"
#include "host/emu/MzImage.h"
#include "tests/image/RuntimeProbe.h"

namespace tarn::test {
namespace {

using namespace runtimeprobe;

constexpr std::uint64_t kSmallBudget = 200'000;

RunResult runImage(std::int16_t which, std::int16_t argument = 0, std::uint64_t budget = kSmallBudget) {
    return runOnBuild(
               Build::Image,
               [budget](const TempDrive& drive, BbsSetup& setup) {
                   prepare(drive, setup);
                   setup.instructionBudget = budget;
               },
               PluginPaths::probe(), kJob, which, argument)
        .result;
}

// The probe reports "<what> at <hex offset>" before the fault; the fault's
// location must be an instruction of that routine: CS:IP with IP a little past it.
::testing::AssertionResult faultsInside(const RunResult& r, const std::string& routine) {
    std::smatch m;
    const std::regex reported(routine + " at ([0-9a-f]+)\n");
    if (!std::regex_search(r.transcript, m, reported))
        return ::testing::AssertionFailure() << "no address of " << routine << " in " << r.transcript;
    const unsigned long start = std::stoul(m[1].str(), nullptr, 16);
    const std::regex at(" at ([0-9A-F]{4}):([0-9A-F]{4})");
    if (!std::regex_search(r.failure, m, at)) return ::testing::AssertionFailure() << "no CS:IP in " << r.failure;
    const unsigned long ip = std::stoul(m[2].str(), nullptr, 16);
    if (ip < start || ip >= start + 0x40)
        return ::testing::AssertionFailure() << "fault at " << m[0] << ", " << routine << " starts at " << start;
    return ::testing::AssertionSuccess();
}

TEST(ImageFaults, ARunawayLoopFailsWithTheBudgetMessage) {
    const RunResult r = runImage(kRunaway);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find("ran past its budget of 200000 basic blocks without returning"), std::string::npos)
        << r.failure;
    EXPECT_TRUE(faultsInside(r, "runaway"));
    EXPECT_EQ(r.transcript.find("survived"), std::string::npos);
}

// A loop that never calls the host meets the host's time limit too, through
// the emulator's watchdog, long before a block budget far too large to matter.
TEST(ImageFaults, ARunawayLoopWithoutHostCallsMeetsTheTimeLimit) {
    const RunResult r = runOnBuild(
                            Build::Image,
                            [](const TempDrive& drive, BbsSetup& setup) {
                                prepare(drive, setup);
                                setup.host.limits.seconds = 1;
                                setup.instructionBudget = 1'000'000'000'000;
                            },
                            PluginPaths::probe(), kJob, kRunaway, 0)
                            .result;
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find("the plug-in ran for more than 1 seconds without returning (a runaway loop?), last at "),
              std::string::npos)
        << r.failure;
    EXPECT_TRUE(faultsInside(r, "runaway"));
}

TEST(ImageFaults, TheBudgetLeavesAnOrdinaryRunAlone) {
    // The same small budget is plenty for a run that does return.
    const RunResult r = runImage(kGateVarargs);
    EXPECT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.mainResult, 0);
}

struct StrayCase {
    const char* name;
    std::int16_t target;
    const char* linear;   // null: the probe's own code, wherever it is loaded
};
void PrintTo(const StrayCase& c, std::ostream* out) { *out << c.name; }

class ImageStrayWrite : public ::testing::TestWithParam<StrayCase> {};

// The linear address of the probe's code segment at offset 0x100, where the
// emulated host loads it (emu::loadSegmentFor).
std::string probeCodeLinear() {
    const emu::MzImage image = emu::MzImage::read(PluginPaths::probe().image);
    const std::uint16_t loadSegment = emu::loadSegmentFor(emu::ImageLayout::read(image).dataParagraph);
    char text[16];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(emu::linear(loadSegment, 0x100)));
    return text;
}

TEST_P(ImageStrayWrite, FailsWithTheAddressAndTheInstruction) {
    const RunResult r = runImage(kStrayWrite, GetParam().target);
    const std::string linear = GetParam().linear != nullptr ? GetParam().linear : probeCodeLinear();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find("the image wrote 1 bytes at linear " + linear +
                             ", outside its data segment and the host stack"),
              std::string::npos)
        << r.failure;
    EXPECT_TRUE(faultsInside(r, "strayWrite"));
    EXPECT_EQ(r.transcript.find("survived"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Targets, ImageStrayWrite,
                         ::testing::Values(StrayCase{"HostData", 1, "01010"}, StrayCase{"HostObjects", 2, "30000"},
                                           StrayCase{"InterruptVectors", 3, "00084"},
                                           StrayCase{"ServiceTrap", 4, "F0017"},
                                           StrayCase{"OwnCode", 5, nullptr}),
                         [](const ::testing::TestParamInfo<StrayCase>& info) { return info.param.name; });

TEST(ImageFaults, AHostCallWithTheImagesDsFailsLoudly) {
    const RunResult r = runImage(kWrongDataSegment);
    EXPECT_FALSE(r.ok);
    const std::regex message("host service putc_user \\(slot 23\\) called with DS = [0-9A-F]{4} instead of the "
                             "host's data segment 0100");
    EXPECT_TRUE(std::regex_search(r.failure, message)) << r.failure;
    // Refused before the service ran: nothing reached the caller.
    EXPECT_EQ(r.transcript, "");
}

TEST(ImageFaults, AStackOverrunIsCaughtAtTheNextHostCall) {
    const RunResult r = runImage(kStackOverrun, 0, 50'000'000);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find("the plug-in overran its stack of "), std::string::npos) << r.failure;
    EXPECT_FALSE(r.entryCheck.registersRestored);
}

TEST(ImageFaults, AnInterruptOfItsOwnEndsTheRun) {
    // The host gives the image no interrupt services; DOS is the host's business.
    const RunResult r = runImage(kSoftwareInterrupt);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find("the image raised INT 21h at "), std::string::npos) << r.failure;
    EXPECT_TRUE(faultsInside(r, "softwareInterrupt"));
}

TEST(ImageFaults, ExecutingTheHostsDataEndsTheRun) {
    const RunResult r = runImage(kFarJumpIntoData);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find("the image executed data at linear 01000, at 0100:0000"), std::string::npos) << r.failure;
}

TEST(ImageFaults, ExecutingItsOwnDataEndsTheRun) {
    // Its data segment starts a page that holds no code, and is not executable.
    const RunResult r = runImage(kFarJumpIntoData, 1);
    EXPECT_FALSE(r.ok);
    const std::regex message("the image executed data at linear ([0-9A-F]{5}), at ([0-9A-F]{4}):0000");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.failure, m, message)) << r.failure;
    const unsigned long linear = std::stoul(m[1].str(), nullptr, 16);
    EXPECT_EQ(linear % emu::kPageBytes, 0u);
    EXPECT_EQ(linear, std::stoul(m[2].str(), nullptr, 16) * 16);
}

TEST(ImageFaults, ASessionLoadsAfreshAfterAFault) {
    TempDrive drive;
    BbsSetup setup;
    prepare(drive, setup);
    setup.host.driveC = drive.root();
    setup.instructionBudget = kSmallBudget;
    Session session(setup, Build::Image, PluginPaths::probe());
    session.load();
    EXPECT_FALSE(session.callMain(kJob, kRunaway).ok);
    // The faulted load is gone; calling it again says so instead of running it.
    const RunResult gone = session.callMain(kJob, kGateWords);
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.failure.find("not loaded"), std::string::npos) << gone.failure;
    session.load();
    const RunResult again = session.callMain(kJob, kGateWords);
    EXPECT_TRUE(again.ok) << again.failure;
    EXPECT_TRUE(again.entryCheck.registersRestored) << again.entryCheck.detail;
    EXPECT_NE(again.transcript.find("strlen=16\n"), std::string::npos);
}

}  // namespace
}  // namespace tarn::test
