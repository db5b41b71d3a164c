// PromptRecord, PromptCache, duplicateString and samePromptNumber over the host's
// heap, whose accounting shows what each one allocates and gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "language/PromptCache.h"
#include "language/PromptRecord.h"
#include "runtime/Heap.h"
#include "host/core/HostHeap.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using language::PromptCache;
using language::PromptRecord;

// Checks the prompt records, their strings and the cache that owns them by what they take from the
// host's heap and give back. record() builds a heap record with its own copies of the strings, the
// cache takes it over through insertFirst, and deleting the cache must release the list, its
// nodes, the records and their strings. Three measures are used: bytes still outstanding,
// allocation requests so far, and free lines in the host's log. The last two only grow, so tests
// compare a value taken before with one taken after.
class PromptCacheTest : public tarn::test::NativeHostFixture {
protected:
    tarn::BbsSetup setup() override {
        tarn::BbsSetup s;
        s.host.failMallocAt = failMallocAt;
        return s;
    }
    std::size_t outstanding() { return host().core().heap().outstanding(); }
    unsigned mallocs() { return host().core().heap().calls(); }
    std::size_t frees() {
        std::size_t n = 0;
        // rfind from position 0 matches only at the start of the line, and the comparison adds 1
        // or 0.
        for (const std::string& line : host().log()) n += line.rfind("[heap] free(", 0) == 0;
        return n;
    }

    // A record on the heap with copies of the strings (null stays null).
    PromptRecord* record(int16_t number, const char* text, const char* hotKeys) {
        // The same header serves every record, so its lengths, 3 and 1, do not follow the strings
        // passed in.
        const uint8_t header[8] = {3, 0, 1, 0, 0x1E, 0x4F, 0xAB, 0xCD};
        PromptRecord* r = new PromptRecord(header, number);
        // The record releases its strings when it is destroyed, so it must be given heap copies
        // and never the literals themselves.
        r->setText(language::duplicateString(text));
        r->setHotKeys(language::duplicateString(hotKeys));
        return r;
    }

    std::optional<unsigned> failMallocAt;
};

TEST_F(PromptCacheTest, RecordCopiesItsHeaderAndStartsWithoutStrings) {
    // Lengths are stored low byte first: 0x34, 0x12 reads as 0x1234. The two bytes differ so that
    // a swapped order would show. The number is not in the header and is passed separately.
    const uint8_t header[8] = {0x34, 0x12, 0x02, 0x00, 0x1E, 0x4F, 0xAB, 0xCD};
    PromptRecord r(header, 234);
    EXPECT_EQ(r.number(), 234);
    EXPECT_EQ(r.header().textLength(), 0x1234);
    EXPECT_EQ(r.header().hotKeyLength(), 2);
    EXPECT_EQ(r.colour(), 0x1E);
    EXPECT_EQ(r.highlightColour(), 0x4F);
    EXPECT_EQ(std::memcmp(r.header().bytes, header, 8), 0) << "the reserved bytes are copied too";
    EXPECT_EQ(r.text(), nullptr);
    EXPECT_EQ(r.hotKeys(), nullptr);
}

TEST_F(PromptCacheTest, DuplicateStringMakesAnExactSizeCopy) {
    struct Case {
        const char* in;
        std::size_t bytes;
    };
    // The size is the characters plus the NUL: "More (Y/n)?" has 11 and takes 12 bytes, and an
    // empty string still takes one.
    const Case cases[] = {{"", 1}, {"Y", 2}, {"More (Y/n)?", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::size_t before = outstanding();
        char* copy = language::duplicateString(c.in);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.in);
        EXPECT_STREQ(copy, c.in);
        EXPECT_EQ(outstanding() - before, c.bytes);
        runtime::heapRelease(copy);
    }
    // Requests are compared here rather than bytes, so a block allocated and freed again would
    // show as well.
    unsigned before = mallocs();
    EXPECT_EQ(language::duplicateString(nullptr), nullptr);
    EXPECT_EQ(mallocs(), before) << "a null string allocates nothing";
}

class PromptCacheNoMemory : public PromptCacheTest {
protected:
    // The very first request fails, which is the one duplicateString makes.
    PromptCacheNoMemory() { failMallocAt = 1; }
};

TEST_F(PromptCacheNoMemory, DuplicateStringGivesNullWithoutMemory) {
    EXPECT_EQ(language::duplicateString("text"), nullptr);
    EXPECT_EQ(outstanding(), 0u);
}

TEST_F(PromptCacheTest, SamePromptNumberComparesTheRecordWithTheKey) {
    const uint8_t header[8] = {};
    PromptRecord r(header, 68);
    const int16_t keys[] = {68, 69, 0, -68};
    const int16_t expected[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(language::samePromptNumber(&r, &keys[i]), expected[i]) << keys[i];
}

TEST_F(PromptCacheTest, CacheOwnsItsRecordsAndFindsThemByNumber) {
    PromptCache* cache = new PromptCache;
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->ownsItems(), 1);
    ASSERT_EQ(cache->insertFirst(record(4, "More?", "YN=")), 1);
    ASSERT_EQ(cache->insertFirst(record(7, "Press Enter", nullptr)), 1);
    // Must be an int16_t, because find hands its address on untyped and samePromptNumber reads a
    // value of that width.
    int16_t wanted = 4;
    ASSERT_EQ(cache->find(language::samePromptNumber, &wanted), 1);
    EXPECT_STREQ(static_cast<PromptRecord*>(cache->currentItem())->hotKeys(), "YN=");
    EXPECT_EQ(cache->position(), 2) << "the newest record stands first";
    delete cache;
}

TEST_F(PromptCacheTest, DestroyingACacheReleasesEveryRecordAndBothItsStrings) {
    std::size_t emptyFrees = 0;
    {
        std::size_t before = frees();
        delete new PromptCache;
        // Measured rather than assumed, so the count further down can add the cost of the list
        // object to that of its contents.
        emptyFrees = frees() - before;
        EXPECT_EQ(emptyFrees, 1u) << "an empty cache releases only the list";
        EXPECT_EQ(outstanding(), 0u);
    }
    PromptCache* cache = new PromptCache;
    cache->insertFirst(record(1, "one", "AB"));   // record, text, hot-keys, node
    cache->insertFirst(record(2, "two", nullptr));   // record, text, node
    cache->insertFirst(record(3, "", "Z"));   // record, text, hot-keys, node
    ASSERT_GT(outstanding(), 0u);
    std::size_t before = frees();
    delete cache;
    // The three records need 4, 3 and 4 frees, which makes 11. Null hot-keys cost none, but the
    // empty text of the third is a block of its own and counts.
    EXPECT_EQ(frees() - before, 11u + emptyFrees);
    EXPECT_EQ(outstanding(), 0u);
}

}  // namespace
