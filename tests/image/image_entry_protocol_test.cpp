// The entry protocol seen from the emulated host's binding itself: what loading
// writes into the image, the register check after each of the init, main and
// exit entries, and that the check does catch an entry that gives a register
// back wrong (the image's return path patched in memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/HostCore.h"
#include "host/emu/ImageBinding.h"
#include "host/emu/MemoryMap.h"
#include "host/session/SessionSetup.h"
#include "tests/image/RuntimeProbe.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {
namespace {

using emu::ImageBinding;

constexpr std::uint16_t kLoadSegment = emu::kLoadSegment;
constexpr std::uint16_t kHostDataSegment = emu::kHostDataSegment;

// The image's shared return path: back to the host's stack, then
// popl ebp, edi, esi, ebx; pop es, ds, di, si, bp; retf.
const std::vector<std::uint8_t> kReturnTail = {0x66, 0x5D, 0x66, 0x5F, 0x66, 0x5E, 0x66, 0x5B,
                                               0x07, 0x1F, 0x5F, 0x5E, 0x5D, 0xCB};
constexpr std::size_t kReturnHeadBytes = 15;   // xor eax; xor edx; mov ss; mov esp before it

// One load of an image in its own host, driven entry by entry.
class LoadedImage {
public:
    explicit LoadedImage(const std::filesystem::path& image) : core_(hostSetup()) {
        EmulatorOptions options;
        options.instructionBudget = 50'000'000;
        binding_ = makeEmulatedBinding(image, options);
        BbsSetup setup;
        setup.host.driveC = drive_.root();
        setup.nodeNumber = 3;
        binding_->load(core_, SessionSetup::handover(setup));
    }
    ~LoadedImage() { binding_->unload(); }

    ImageBinding& image() { return static_cast<ImageBinding&>(*binding_); }
    Binding& binding() { return *binding_; }
    uc_engine* uc() { return image().machine()->uc(); }

    std::vector<std::uint8_t> read(std::uint32_t linear, std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        uc_mem_read(uc(), linear, bytes.data(), n);
        return bytes;
    }
    std::uint16_t word(std::uint32_t linear) {
        const auto b = read(linear, 2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t base() { return image().imageBase(); }

    // The linear address of the return path's first instruction.
    std::uint32_t returnPath() {
        const std::vector<std::uint8_t> code = read(base(), 0x10000);
        const auto at = std::search(code.begin(), code.end(), kReturnTail.begin(), kReturnTail.end());
        if (at == code.end()) return 0;
        return base() + static_cast<std::uint32_t>(at - code.begin()) - kReturnHeadBytes;
    }
    void patch(std::uint32_t linear, const std::vector<std::uint8_t>& bytes) {
        uc_mem_write(uc(), linear, bytes.data(), bytes.size());
    }

private:
    HostSetup hostSetup() {
        HostSetup s;
        s.driveC = drive_.root();
        return s;
    }
    TempDrive drive_;
    HostCore core_;
    std::unique_ptr<Binding> binding_;
};

class ImageEntryProtocol : public ::testing::TestWithParam<bool> {
protected:
    std::filesystem::path path() const { return GetParam() ? PluginPaths::probe().image : PluginPaths::product().image; }
};

TEST_P(ImageEntryProtocol, LoadingFillsTheHeaderTheTableAndTheDataBlockInPlace) {
    LoadedImage loaded(path());
    const std::uint32_t header = loaded.base();
    EXPECT_EQ(loaded.word(header + 0x08), kHostDataSegment);
    // Relocated as DOS relocates: the code paragraph is the load segment, the data
    // paragraph lies behind the code and starts a page of its own.
    const auto loadSegment = static_cast<std::uint16_t>(header >> 4);
    EXPECT_GE(loadSegment, kLoadSegment);
    for (std::uint32_t field : {0x00u, 0x04u, 0x0Au}) EXPECT_EQ(loaded.word(header + field + 2), loadSegment);
    const std::uint16_t dataSegment = loaded.word(header + 0x14);
    EXPECT_GT(dataSegment, loadSegment);
    EXPECT_EQ(emu::linear(dataSegment, 0) % emu::kPageBytes, 0u);
    EXPECT_EQ(loaded.word(header + 0x10), dataSegment);
    EXPECT_EQ(loaded.word(header + 0x16), 215);

    const std::uint32_t table = emu::linear(dataSegment, loaded.word(header + 0x0E));
    for (std::uint16_t slot = 0; slot < 256; ++slot) {
        ASSERT_EQ(loaded.word(table + slot * 4u), slot);
        ASSERT_EQ(loaded.word(table + slot * 4u + 2), emu::kTrapSegment);
    }
    const std::uint32_t block = emu::linear(dataSegment, loaded.word(header + 0x12));
    EXPECT_EQ(loaded.word(block + 0x24), 3) << "nodeNumber";
    for (std::uint32_t pointer : {0x00u, 0x34u, 0x38u, 0x3Cu}) {
        SCOPED_TRACE("data block +" + std::to_string(pointer));
        const std::uint32_t far = loaded.word(block + pointer) | (std::uint32_t(loaded.word(block + pointer + 2)) << 16);
        EXPECT_GE(emu::linear(static_cast<std::uint16_t>(far >> 16), static_cast<std::uint16_t>(far)),
                  emu::kHostArenaBegin)
            << "a host record lies in the host's memory";
    }
}

TEST_P(ImageEntryProtocol, EveryEntryGivesTheHostItsRegistersBack) {
    LoadedImage loaded(path());
    loaded.binding().callInit();
    EXPECT_TRUE(loaded.binding().lastEntryCheck().registersRestored) << loaded.binding().lastEntryCheck().detail;
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(loaded.binding().callMain(0, 0, 0), 0);
        EXPECT_TRUE(loaded.binding().lastEntryCheck().registersRestored) << loaded.binding().lastEntryCheck().detail;
    }
    loaded.binding().callExit();
    EXPECT_TRUE(loaded.binding().lastEntryCheck().registersRestored) << loaded.binding().lastEntryCheck().detail;
    EXPECT_GT(loaded.binding().figures().stackHighWater, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageEntryProtocol, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Probe" : "Product"; });

struct Patch {
    std::size_t at;                    // from the return path's first instruction
    std::vector<std::uint8_t> bytes;   // written there
};
struct Sabotage {
    const char* name;
    std::vector<Patch> patches;
    const char* detail;   // what the check must report
};
void PrintTo(const Sabotage& s, std::ostream* out) { *out << s.name; }

class ImageEntryCheck : public ::testing::TestWithParam<Sabotage> {};

TEST_P(ImageEntryCheck, ReportsARegisterGivenBackWrong) {
    LoadedImage loaded(PluginPaths::product().image);
    const std::uint32_t path = loaded.returnPath();
    ASSERT_NE(path, 0u) << "the return path was not found in the image";
    for (const Patch& p : GetParam().patches) loaded.patch(path + p.at, p.bytes);
    EXPECT_NO_THROW(loaded.binding().callMain(0, 0, 0));
    const EntryCheck check = loaded.binding().lastEntryCheck();
    EXPECT_FALSE(check.registersRestored);
    EXPECT_NE(check.detail.find(GetParam().detail), std::string::npos) << check.detail;
}

// The init and exit routines share the return path; with no result of their
// own to carry it, the bad return fails the call.
TEST_P(ImageEntryCheck, FailsTheInitAndExitRoutines) {
    LoadedImage loaded(PluginPaths::product().image);
    const std::uint32_t path = loaded.returnPath();
    ASSERT_NE(path, 0u);
    for (const Patch& p : GetParam().patches) loaded.patch(path + p.at, p.bytes);
    // A result other than 0 is only wrong for the main entry.
    const bool resultOnly = std::string(GetParam().detail) == "AX ";
    for (const char* routine : {"init", "exit"}) {
        SCOPED_TRACE(routine);
        try {
            std::string(routine) == "init" ? loaded.binding().callInit() : loaded.binding().callExit();
            EXPECT_TRUE(resultOnly) << "no fault";
        } catch (const HostFault& fault) {
            EXPECT_FALSE(resultOnly);
            EXPECT_NE(std::string(fault.what()).find(std::string("the ") + routine + " routine did not give the host"),
                      std::string::npos)
                << fault.what();
            EXPECT_NE(std::string(fault.what()).find(GetParam().detail), std::string::npos) << fault.what();
        }
    }
}

constexpr std::uint8_t kPopAx = 0x58;
constexpr std::uint8_t kNop = 0x90;
constexpr std::uint8_t kStd = 0xFD;
constexpr std::uint8_t kMovAl = 0xB0;

INSTANTIATE_TEST_SUITE_P(
    Patches, ImageEntryCheck,
    ::testing::Values(
        // pop ds -> pop ax: our data segment stays loaded.
        Sabotage{"DataSegment", {{kReturnHeadBytes + 9, {kPopAx}}}, "DS "},
        // popl ebp -> popl eax and pop bp -> pop ax: our frame pointer stays.
        Sabotage{"BasePointer", {{kReturnHeadBytes, {0x66, kPopAx}}, {kReturnHeadBytes + 12, {kPopAx}}}, "BP "},
        // xor eax, eax -> mov al, 5Ah: the host gets a result other than 0.
        Sabotage{"Result", {{0, {kMovAl, 0x5A, kNop}}}, "AX "},
        // xor edx, edx -> std: the direction flag comes back set.
        Sabotage{"DirectionFlag", {{3, {kStd, kNop, kNop}}}, "direction flag set"}),
    [](const ::testing::TestParamInfo<Sabotage>& info) { return info.param.name; });

}  // namespace
}  // namespace tarn::test
