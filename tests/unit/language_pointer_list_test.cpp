// PointerList, operation by operation, over the host's heap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/PointerList.h"
#include "runtime/Heap.h"
#include "host/core/HostHeap.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using language::PointerList;

// Drives PointerList one operation at a time and reads back its return value, count, position and
// cursor. The items are usually addresses inside the fixture's own array, so the host's heap holds
// only the nodes and outstanding() can show whether they were given back. Two helpers do the
// reading: cursorValue leaves the cursor where it is, while contents walks it to the last node and
// so has to come after any check of the cursor. RecordingList stands in where a test needs to see
// which items the list destroys.
class PointerListTest : public tarn::test::NativeHostFixture {
protected:
    // failMallocAt is read when setup runs, so a derived fixture assigns it in its constructor, as
    // PointerListNoMemory does.
    tarn::BbsSetup setup() override {
        tarn::BbsSetup s;
        s.host.failMallocAt = failMallocAt;
        return s;
    }
    std::size_t outstanding() { return host().core().heap().outstanding(); }

    std::optional<unsigned> failMallocAt;
    // Each value is 10 plus its index, so a value read back names the element. These are not heap
    // blocks: an owning list may take them only if its destroyItem does not release them.
    int items[6] = {10, 11, 12, 13, 14, 15};
};

// The items from the first node on, read with first and next; the cursor ends
// on the last node.
std::vector<int> contents(PointerList& list) {
    std::vector<int> out;
    // next returns 0 on the last node without moving, which ends the loop; on an empty list first
    // returns 0 and the result is empty.
    for (int16_t more = list.first(); more != 0; more = list.next()) out.push_back(*static_cast<int*>(list.currentItem()));
    return out;
}

int cursorValue(const PointerList& list) {
    // -1 stands for no current item; it cannot be confused with the fixture's values, 10 to 15.
    const void* item = list.currentItem();
    return item == nullptr ? -1 : *static_cast<const int*>(item);
}

// A list that records the items destroyItem is given.
class RecordingList : public PointerList {
public:
    explicit RecordingList(int16_t owns) : PointerList(owns) {}
    // The list is emptied here because the override of destroyItem is still in force. Once the
    // base destructor runs, a virtual call reaches the base destroyItem, which would release items
    // that never came from the heap.
    ~RecordingList() override {
        while (removeFirst() != 0) {
        }
    }
    void destroyItem(void* item) override { destroyed.push_back(*static_cast<int*>(item)); }
    std::vector<int> destroyed;
};

TEST_F(PointerListTest, NewListIsEmpty) {
    PointerList list(0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.position(), 0);
    EXPECT_EQ(list.failed(), 0);
    EXPECT_EQ(list.ownsItems(), 0);
    EXPECT_EQ(PointerList(1).ownsItems(), 1);
    EXPECT_EQ(list.currentItem(), nullptr);
    // Every cursor operation fails on an empty list.
    EXPECT_EQ(list.first(), 0);
    EXPECT_EQ(list.next(), 0);
    EXPECT_EQ(list.last(), 0);
    EXPECT_EQ(list.skip(1), 0);
    EXPECT_EQ(list.removeFirst(), 0);
    EXPECT_EQ(list.setCurrentItem(&items[0]), 0);
}

TEST_F(PointerListTest, InsertFirstAndAppendPlaceTheItemAndMoveTheCursorOntoIt) {
    PointerList list(0);
    struct Step {
        bool front;
        int item;
        std::vector<int> after;
        int position;
    };
    const Step steps[] = {
        {true, 0, {10}, 1},
        {false, 1, {10, 11}, 2},
        {true, 2, {12, 10, 11}, 1},
        {false, 3, {12, 10, 11, 13}, 4},
        {true, 4, {14, 12, 10, 11, 13}, 1},
    };
    // contents left the cursor on the last node in the step before, so an insertFirst that did not
    // move it would show here: the third step must go from position 2 to position 1.
    for (const Step& s : steps) {
        ASSERT_EQ(s.front ? list.insertFirst(&items[s.item]) : list.append(&items[s.item]), 1);
        EXPECT_EQ(cursorValue(list), items[s.item]);
        EXPECT_EQ(list.position(), s.position);
        EXPECT_EQ(list.count(), static_cast<int32_t>(s.after.size()));
        EXPECT_EQ(contents(list), s.after);
    }
}

TEST_F(PointerListTest, CursorMovesStopAtTheLastNode) {
    PointerList list(0);
    for (int i = 0; i < 4; ++i) list.append(&items[i]);
    ASSERT_EQ(list.first(), 1);
    EXPECT_EQ(list.position(), 1);
    EXPECT_EQ(list.next(), 1);
    EXPECT_EQ(cursorValue(list), 11);
    EXPECT_EQ(list.last(), 1);
    EXPECT_EQ(list.position(), 4);
    // Already there: last and next fail and leave the cursor.
    EXPECT_EQ(list.last(), 0);
    EXPECT_EQ(list.next(), 0);
    EXPECT_EQ(cursorValue(list), 13);
    EXPECT_EQ(list.position(), 4);
}

TEST_F(PointerListTest, SkipFailsAsSoonAsTheLastNodeIsReachedWithStepsLeft) {
    struct Case {
        int32_t steps;
        int16_t result;
        int lands;
        int32_t position;
    };
    // All start on the first of four nodes. Three steps land on 13 and succeed; four land there
    // too but return 0, because one step is left over. A negative count moves nothing and
    // succeeds, like 0.
    const Case cases[] = {
        {0, 1, 10, 1}, {1, 1, 11, 2}, {3, 1, 13, 4}, {4, 0, 13, 4}, {100, 0, 13, 4}, {-2, 1, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        PointerList list(0);
        for (int i = 0; i < 4; ++i) list.append(&items[i]);
        // append left the cursor on the last node, so it has to be brought back before counting
        // steps.
        list.first();
        EXPECT_EQ(list.skip(c.steps), c.result);
        EXPECT_EQ(cursorValue(list), c.lands);
        EXPECT_EQ(list.position(), c.position);
    }
}

int16_t sameValue(const void* item, const void* key) {
    return *static_cast<const int*>(item) == *static_cast<const int*>(key) ? 1 : 0;
}

// Kept at file scope because the predicate is a plain function that can carry no state of its own;
// the test resets it before use.
int predicateCalls = 0;
int16_t countingNever(const void*, const void*) {
    ++predicateCalls;
    return 0;
}

TEST_F(PointerListTest, FindTestsFromTheFirstNodeAndMovesTheCursorOnlyOnSuccess) {
    PointerList list(0);
    predicateCalls = 0;
    int key = 12;
    EXPECT_EQ(list.find(countingNever, &key), 0);
    EXPECT_EQ(predicateCalls, 0) << "an empty list never calls the predicate";

    for (int i = 0; i < 5; ++i) list.append(&items[i]);
    // sameValue does not touch predicateCalls, so the five calls counted below all come from the
    // second countingNever search.
    EXPECT_EQ(list.find(sameValue, &key), 1);
    EXPECT_EQ(cursorValue(list), 12);
    EXPECT_EQ(list.position(), 3);

    list.last();
    EXPECT_EQ(list.find(countingNever, &key), 0);
    EXPECT_EQ(predicateCalls, 5) << "every item is tested once";
    EXPECT_EQ(cursorValue(list), 14) << "a failed find leaves the cursor";

    // Equal in value to items[0] but at another address, so comparing pointers tells the two
    // apart. Appending it also puts the cursor on it, and a search that began at the cursor would
    // find it first.
    int duplicate = 10;
    list.append(&duplicate);
    int first = 10;
    EXPECT_EQ(list.find(sameValue, &first), 1);
    EXPECT_EQ(list.currentItem(), &items[0]) << "the first match from the front wins";
}

void collect(void* item, void* argument) {
    static_cast<std::vector<int>*>(argument)->push_back(*static_cast<int*>(item));
}

TEST_F(PointerListTest, ForEachVisitsFirstToLastWithTheArgument) {
    PointerList list(0);
    std::vector<int> seen;
    list.forEach(collect, &seen);
    EXPECT_TRUE(seen.empty());
    list.append(&items[1]);
    list.append(&items[2]);
    // Added last but placed in front, so the expected order is that of the list and not that of
    // the insertions.
    list.insertFirst(&items[0]);
    list.forEach(collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{10, 11, 12}));
}

TEST_F(PointerListTest, RemoveFirstUnlinksAndMovesACursorOnIt) {
    RecordingList list(0);
    for (int i = 0; i < 3; ++i) list.append(&items[i]);
    list.first();
    ASSERT_EQ(list.removeFirst(), 1);
    EXPECT_EQ(cursorValue(list), 11) << "the cursor was on the first node";
    EXPECT_EQ(list.position(), 1);
    list.last();
    // The list is 11, 12 with the cursor on 12; removing 11 keeps the cursor on the same node but
    // lowers its position from 2 to 1.
    ASSERT_EQ(list.removeFirst(), 1);
    EXPECT_EQ(cursorValue(list), 12) << "a cursor elsewhere stays";
    EXPECT_EQ(list.position(), 1);
    ASSERT_EQ(list.removeFirst(), 1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.position(), 0);
    EXPECT_EQ(list.currentItem(), nullptr);
    EXPECT_EQ(list.removeFirst(), 0);
    EXPECT_TRUE(list.destroyed.empty()) << "a list that does not own its items never destroys them";
    // The list object itself is a local variable, so nothing at all may remain on the heap even
    // before it is destroyed.
    EXPECT_EQ(outstanding(), 0u) << "every node is freed";
}

TEST_F(PointerListTest, AnOwningListDestroysEachRemovedItemThroughTheVirtualDestroyItem) {
    {
        RecordingList list(1);
        for (int i = 0; i < 3; ++i) list.append(&items[i]);
        list.removeFirst();
        EXPECT_EQ(list.destroyed, (std::vector<int>{10}));
    }
    // The base destroyItem releases the item's storage, on removal and at destruction.
    std::size_t before = outstanding();
    {
        PointerList list(1);
        // Real heap blocks this time, since the base destroyItem releases them. One goes with
        // removeFirst and the other two with the destructor, each along with its node.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(list.append(runtime::heapAllocate(16)), 1);
        list.removeFirst();
    }
    EXPECT_EQ(outstanding(), before);
}

TEST_F(PointerListTest, SetCurrentItemReplacesTheItemUnderTheCursor) {
    PointerList list(0);
    list.append(&items[0]);
    list.append(&items[1]);
    list.first();
    // Only the node's pointer changes: the count stays 2, and coming back through first finds the
    // new item.
    EXPECT_EQ(list.setCurrentItem(&items[5]), 1);
    list.first();
    EXPECT_EQ(list.currentItem(), &items[5]);
    EXPECT_EQ(list.count(), 2);
}

class PointerListNoMemory : public PointerListTest {
protected:
    // The first append makes request 1 and succeeds, insertFirst makes request 2 and fails, and
    // the later append succeeds again.
    PointerListNoMemory() { failMallocAt = 2; }
};

TEST_F(PointerListNoMemory, ANodeThatCannotBeAllocatedSetsFailedForGood) {
    PointerList list(0);
    ASSERT_EQ(list.append(&items[0]), 1);
    EXPECT_EQ(list.insertFirst(&items[1]), 0);
    EXPECT_EQ(list.failed(), 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(cursorValue(list), 10) << "the list is as it was";
    EXPECT_EQ(list.append(&items[2]), 1);
    EXPECT_EQ(list.failed(), 1) << "failed is never cleared";
    EXPECT_EQ(contents(list), (std::vector<int>{10, 12}));
}

}  // namespace
