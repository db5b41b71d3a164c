// The native build's view of the plug-in's memory: every read and write the host
// does for the plug-in is checked first, so that a bad pointer is a HostFault
// and never a crash of the host, and a string is read no further than its NUL.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "host/native/NativeMemory.h"

namespace tarn {
namespace {

// Three pages: writable, read-only, inaccessible.
class HostNativeMemory : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base_ = static_cast<char*>(p);
        std::memset(base_, 'w', page_);
        std::memset(base_ + page_, 'r', page_);
        ASSERT_EQ(mprotect(base_ + page_, page_, PROT_READ), 0);
        ASSERT_EQ(mprotect(base_ + 2 * page_, page_, PROT_NONE), 0);
    }
    void TearDown() override { munmap(base_, 3 * page_); }

    Addr writable(std::size_t offset = 0) const { return reinterpret_cast<Addr>(base_ + offset); }
    Addr readOnly(std::size_t offset = 0) const { return reinterpret_cast<Addr>(base_ + page_ + offset); }
    Addr forbidden() const { return reinterpret_cast<Addr>(base_ + 2 * page_); }

    std::string faultOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const HostFault& fault) {
            return fault.what();
        }
        return "";
    }

    NativeMemory memory_;
    std::size_t page_ = 0;
    char* base_ = nullptr;
};

TEST_F(HostNativeMemory, ReadsAndWritesWhereThePlugInMay) {
    char got[4] = {};
    memory_.read(readOnly(), got, 3);
    EXPECT_STREQ(got, "rrr");
    memory_.write(writable(), "abc", 3);
    EXPECT_EQ(std::string(base_, 3), "abc");
    // A range right up to the end of the readable pages.
    std::vector<char> tail(16);
    memory_.read(readOnly(page_ - 16), tail.data(), tail.size());
    EXPECT_EQ(tail.back(), 'r');
}

struct BadAccess {
    const char* name;
    bool write;
    int where;              // 0 null page, 1 across into the forbidden page, 2 read-only page, 3 forbidden page
    const char* message;    // the start of the fault
};
void PrintTo(const BadAccess& c, std::ostream* out) { *out << c.name; }

class HostNativeMemoryBad : public HostNativeMemory, public ::testing::WithParamInterface<BadAccess> {};

TEST_P(HostNativeMemoryBad, IsAFaultAndChangesNothing) {
    const BadAccess& c = GetParam();
    const Addr at = c.where == 0 ? Addr{16}
                    : c.where == 1 ? readOnly(page_ - 2)
                    : c.where == 2 ? readOnly()
                                   : forbidden();
    char bytes[4] = {'x', 'y', 'z', 0};
    const std::string fault = faultOf([&] {
        if (c.write) memory_.write(at, bytes, 4);
        else memory_.read(at, bytes, 4);
    });
    EXPECT_EQ(fault.rfind(c.message, 0), 0u) << fault;
    EXPECT_EQ(std::string(base_ + page_, 4), "rrrr") << "the read-only page is untouched";
    EXPECT_EQ(std::string(bytes, 3), "xyz") << "nothing was read into the buffer";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNativeMemoryBad,
    ::testing::Values(BadAccess{"ReadInTheNullPage", false, 0, "a null pointer"},
                      BadAccess{"WriteInTheNullPage", true, 0, "a null pointer"},
                      BadAccess{"ReadAcrossIntoAForbiddenPage", false, 1, "a read of 4 bytes at an address"},
                      BadAccess{"WriteToAReadOnlyPage", true, 2, "a write of 4 bytes at an address"},
                      BadAccess{"ReadOfAForbiddenPage", false, 3, "a read of 4 bytes at an address"}),
    [](const ::testing::TestParamInfo<BadAccess>& info) { return info.param.name; });

TEST_F(HostNativeMemory, AStringIsReadUpToItsNulEvenAtTheEdgeOfReadableMemory) {
    // "ok" and its NUL are the last three readable bytes.
    ASSERT_EQ(mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE), 0);
    std::memcpy(base_ + 2 * page_ - 3, "ok", 3);
    EXPECT_EQ(memory_.readCString(readOnly(page_ - 3)), "ok");
    // Across a page boundary.
    std::memcpy(base_ + page_ - 2, "abcd", 5);
    EXPECT_EQ(memory_.readCString(writable(page_ - 2)), "abcd");
}

TEST_F(HostNativeMemory, AStringThatRunsIntoForbiddenMemoryOrPastItsLimitIsAFault) {
    // The read-only page holds no NUL at all.
    EXPECT_EQ(faultOf([&] { memory_.readCString(readOnly()); }).rfind("a string that runs past readable memory", 0),
              0u);
    EXPECT_EQ(faultOf([&] { memory_.readCString(readOnly(), 100); }), "a string longer than 100 bytes");
    EXPECT_EQ(faultOf([&] { memory_.readCString(0); }).rfind("a null pointer", 0), 0u);
}

TEST_F(HostNativeMemory, KnownMemoryIsCheckedWithoutTheKernel) {
    // The live stack and the host's own blocks are known: no pipe, no system call.
    char local[16] = "on the stack";
    const Addr block = memory_.allocHost(8);
    memory_.write(block, "blk", 4);
    char got[16] = {};
    memory_.read(reinterpret_cast<Addr>(local), got, sizeof local);
    memory_.write(reinterpret_cast<Addr>(local), "changed", 8);
    EXPECT_EQ(memory_.readCString(block), "blk");
    EXPECT_STREQ(got, "on the stack");
    EXPECT_STREQ(local, "changed");
    EXPECT_EQ(memory_.kernelChecks(), 0u);
    // Memory the host knows nothing of still is checked by the kernel.
    memory_.read(readOnly(), got, 4);
    EXPECT_EQ(memory_.kernelChecks(), 1u);
    memory_.freeHost(block);
}

TEST_F(HostNativeMemory, TheBlockKnownLastStandsForItselfOnly) {
    const Addr block = memory_.allocHost(8);
    char got[8] = {};
    memory_.read(block, got, 8);
    memory_.read(block + 7, got, 1);
    EXPECT_EQ(memory_.kernelChecks(), 0u);
    memory_.read(writable(), got, 8);
    EXPECT_EQ(memory_.kernelChecks(), 1u) << "memory outside the block is not known through it";
    memory_.freeHost(block);
}

TEST_F(HostNativeMemory, AStringMayBeAsLongAsItsLimitAcrossPages) {
    // 10 bytes on each side of a page boundary, then the NUL.
    ASSERT_EQ(mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE), 0);
    std::memset(base_ + page_ - 10, 's', 20);
    base_[page_ + 10] = 0;
    EXPECT_EQ(memory_.readCString(writable(page_ - 10), 20), std::string(20, 's'));
    EXPECT_EQ(faultOf([&] { memory_.readCString(writable(page_ - 10), 19); }), "a string longer than 19 bytes");
    EXPECT_EQ(memory_.readCString(writable(page_ + 9), 1), "s");
}

TEST_F(HostNativeMemory, ThePlugInsSegmentsAreKnownWithTheirProtection) {
    // This test binary stands for the plug-in: a table of its static data and a
    // string constant of its read-only data.
    static const void* segmentTable[1] = {nullptr};
    static char staticData[8] = "static";
    static const char* const constant = "constant";
    NativeMemory memory(segmentTable);
    char got[9] = {};
    memory.read(reinterpret_cast<Addr>(staticData), got, 7);
    memory.write(reinterpret_cast<Addr>(staticData), "STATIC", 7);
    memory.read(reinterpret_cast<Addr>(constant), got, 9);
    EXPECT_EQ(memory.kernelChecks(), 0u);
    EXPECT_STREQ(staticData, "STATIC");
    EXPECT_STREQ(got, "constant");
    // A write to the read-only constant is not let through on what is known.
    EXPECT_EQ(faultOf([&] { memory.write(reinterpret_cast<Addr>(constant), "x", 1); }).rfind("a write of 1 bytes", 0),
              0u);
    EXPECT_STREQ(constant, "constant");
}

TEST_F(HostNativeMemory, HostBlocksAreNotThePlugInsMemory) {
    const Addr block = memory_.allocHost(24);
    ASSERT_NE(block, 0u);
    EXPECT_FALSE(memory_.isPluginMemory(block));
    EXPECT_FALSE(memory_.isPluginMemory(block + 23));
    EXPECT_TRUE(memory_.isPluginMemory(writable()));
    memory_.write(block, "host", 5);
    EXPECT_EQ(memory_.readCString(block), "host");
    memory_.freeHost(block);
    EXPECT_EQ(memory_.hostBlocks(), 0u);
}

}  // namespace
}  // namespace tarn
