// A circular singly linked list of item pointers with one cursor. The tail node's
// next is the first node, so both ends are reached in one step.
#pragma once
#include <stdint.h>
#include "runtime/Heap.h"

namespace language {

class PointerList : public runtime::HeapObject {
public:
    // The predicate of find and the function of forEach get the item and the
    // caller's key or argument.
    using Predicate = int16_t (*)(const void* item, const void* key);
    using ItemFunction = void (*)(void* item, void* argument);

    explicit PointerList(int16_t ownsItems);
    // Removes every node. Runs while the object is already a PointerList, so the
    // items go through PointerList::destroyItem; a subclass that replaces
    // destroyItem empties the list in its own destructor.
    virtual ~PointerList();
    // Releases an item's storage; called on removal when the list owns its items.
    virtual void destroyItem(void* item);

    // Operations give 1 for success and 0 otherwise.
    int16_t insertFirst(void* item);
    int16_t append(void* item);
    int16_t first();
    int16_t next();
    int16_t last();
    int16_t skip(int32_t steps);
    int16_t find(Predicate predicate, const void* key);
    void forEach(ItemFunction function, void* argument);
    int16_t removeFirst();
    void* currentItem() const;
    int16_t setCurrentItem(void* item);

    int16_t failed() const { return failed_; }
    int16_t ownsItems() const { return ownsItems_; }
    int32_t count() const { return count_; }
    int32_t position() const { return position_; }

    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

private:
    struct Node : runtime::HeapObject {
        Node* next;
        void* item;
    };

    Node* firstNode() const { return tail_ == nullptr ? nullptr : tail_->next; }
    Node* link(void* item);

    int16_t ownsItems_;
    int32_t count_;
    int32_t position_;   // 1-based position of the cursor, 0 when empty
    Node* tail_;
    Node* cursor_;
    int16_t failed_;     // a node could not be allocated; never cleared
};

}  // namespace language
