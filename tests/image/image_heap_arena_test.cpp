// The image's heap allocator, natively over a buffer of our own: first fit,
// splitting, coalescing, the accounting the emulated host reads, and requests
// it cannot meet.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "runtime/image/HeapArena.h"

namespace {

using runtime::HeapArena;

constexpr std::uint16_t kHeader = HeapArena::kHeaderBytes;

class HeapArenaTest : public ::testing::Test {
protected:
    void make(std::uint16_t size) {
        memory.assign(size + 16u, 0xEE);
        arena = HeapArena{};
        arena.init(memory.data(), size);
    }
    std::uint8_t* at(void* p) { return static_cast<std::uint8_t*>(p); }
    std::size_t offsetOf(void* p) { return static_cast<std::size_t>(at(p) - memory.data()); }

    std::vector<std::uint8_t> memory;   // the allocator aligns it past kAlignment
    HeapArena arena{};
};

TEST_F(HeapArenaTest, AZeroedArenaIsNotReadyUntilInit) {
    HeapArena fresh{};
    EXPECT_FALSE(fresh.ready());
    make(64);
    EXPECT_TRUE(arena.ready());
}

TEST_F(HeapArenaTest, FillsToCapacityThenAnswersNull) {
    make(64);   // eight blocks of a 4-byte payload and a 4-byte header
    std::set<std::size_t> offsets;
    for (int i = 0; i < 8; ++i) {
        void* p = arena.allocate(4);
        ASSERT_NE(p, nullptr) << "block " << i;
        EXPECT_EQ(offsetOf(p) % HeapArena::kAlignment, 0u);
        offsets.insert(offsetOf(p));
    }
    EXPECT_EQ(offsets.size(), 8u);
    EXPECT_EQ(arena.allocate(1), nullptr);
    EXPECT_EQ(arena.inUse(), 64);
    EXPECT_EQ(arena.largestFree(), 0);
}

struct RequestCase {
    std::uint16_t arenaBytes;
    std::uint16_t request;
    bool fits;
};

TEST_F(HeapArenaTest, RequestsAtTheLimits) {
    const RequestCase cases[] = {
        {64, 60, true},        // payload and header fill the arena exactly
        {64, 61, false},       // rounded up to 64, plus the header
        {64, 0, true},         // a zero-byte request still gets a block of its own
        {64, 0xFFFF, false},   // rounds past 16 bits: never a short block
        {64, 0xFFFD, false},
        {4, 1, false},         // an arena below one minimal block holds nothing
        {0, 0, false},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE("arena " + std::to_string(c.arenaBytes) + " request " + std::to_string(c.request));
        make(c.arenaBytes);
        EXPECT_EQ(arena.allocate(c.request) != nullptr, c.fits);
    }
}

TEST_F(HeapArenaTest, ZeroByteRequestsGetDistinctBlocks) {
    make(64);
    void* a = arena.allocate(0);
    void* b = arena.allocate(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
}

TEST_F(HeapArenaTest, BlocksKeepTheirContentsWhileOthersComeAndGo) {
    make(512);
    std::vector<void*> blocks;
    for (std::uint8_t i = 0; i < 10; ++i) {
        void* p = arena.allocate(30);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xA0 + i, 30);
        blocks.push_back(p);
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) arena.release(blocks[i]);
    for (int i = 0; i < 5; ++i) ASSERT_NE(arena.allocate(12), nullptr);
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        for (int j = 0; j < 30; ++j) ASSERT_EQ(at(blocks[i])[j], 0xA0 + i) << "block " << i << " byte " << j;
    }
    // Nothing was written past the arena.
    for (std::size_t i = 512; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xEE);
}

TEST_F(HeapArenaTest, FirstFitReusesTheFirstHoleThatIsLargeEnough) {
    make(256);
    void* a = arena.allocate(16);
    void* b = arena.allocate(32);
    void* c = arena.allocate(16);
    ASSERT_NE(c, nullptr);
    arena.release(a);
    arena.release(b);
    // a and b coalesced into one hole of 16 + 32 + one header.
    void* big = arena.allocate(16 + 32 + kHeader);
    EXPECT_EQ(big, a);
    arena.release(big);
    void* small = arena.allocate(8);
    EXPECT_EQ(small, a);
}

TEST_F(HeapArenaTest, ReleasingEverythingGivesTheWholeArenaBack) {
    make(256);
    std::vector<void*> blocks;
    for (void* p = arena.allocate(20); p != nullptr; p = arena.allocate(20)) blocks.push_back(p);
    ASSERT_GT(blocks.size(), 4u);
    // Released out of order: neighbours on both sides must merge.
    for (std::size_t i = 1; i < blocks.size(); i += 2) arena.release(blocks[i]);
    for (std::size_t i = 0; i < blocks.size(); i += 2) arena.release(blocks[i]);
    EXPECT_EQ(arena.inUse(), 0);
    EXPECT_EQ(arena.largestFree(), 256 - kHeader);
    EXPECT_NE(arena.allocate(256 - kHeader), nullptr);
}

TEST_F(HeapArenaTest, StrayAndRepeatedReleasesLeaveTheHeapAlone) {
    make(128);
    void* a = arena.allocate(8);
    void* b = arena.allocate(8);
    ASSERT_NE(b, nullptr);
    const std::uint16_t inUse = arena.inUse();
    std::uint8_t outside[8];
    for (void* stray : {static_cast<void*>(nullptr), static_cast<void*>(outside), static_cast<void*>(at(a) + 1),
                        static_cast<void*>(memory.data()), static_cast<void*>(memory.data() + 200)}) {
        arena.release(stray);
        EXPECT_EQ(arena.inUse(), inUse);
    }
    arena.release(a);
    arena.release(a);
    EXPECT_EQ(arena.inUse(), inUse - (8 + kHeader));
    // b is still live: a request for the whole rest cannot take its place.
    void* rest = arena.allocate(static_cast<std::uint16_t>(128 - 2 * (8 + kHeader) - kHeader));
    EXPECT_NE(rest, nullptr);
    EXPECT_NE(rest, b);
}

TEST_F(HeapArenaTest, PeakRemembersTheMostEverInUse) {
    make(256);
    void* a = arena.allocate(40);
    void* b = arena.allocate(40);
    const std::uint16_t both = arena.inUse();
    EXPECT_EQ(both, 2 * (40 + kHeader));
    arena.release(a);
    arena.release(b);
    EXPECT_EQ(arena.inUse(), 0);
    EXPECT_EQ(arena.peak(), both);
    ASSERT_NE(arena.allocate(4), nullptr);
    EXPECT_EQ(arena.peak(), both);
}

}  // namespace
