/*
 * Keeps the ring reachable from tail_ alone, with the first node at tail_->next. Both insertions
 * go through link, which leaves the cursor on the new node; the callers then set position_ to
 * match. Removal happens only at the front, and the destructor repeats it until the list is empty.
 */
#include "language/PointerList.h"

namespace language {

PointerList::PointerList(int16_t ownsItems)
    : ownsItems_(ownsItems), count_(0), position_(0), tail_(nullptr), cursor_(nullptr), failed_(0) {}

PointerList::~PointerList() {
    while (removeFirst() != 0) {
    }
}

void PointerList::destroyItem(void* item) {
    if (item != nullptr) runtime::heapRelease(item);
}

// A new node holding the item, placed after the tail (that is, first); null with
// failed set when there is no memory.
PointerList::Node* PointerList::link(void* item) {
    Node* node = new Node;
    if (node == nullptr) {
        failed_ = 1;
        return nullptr;
    }
    node->item = item;
    if (tail_ == nullptr) {
        // A single node is its own successor, so it is first and last at once.
        node->next = node;
        tail_ = node;
    } else {
        node->next = tail_->next;
        tail_->next = node;
    }
    ++count_;
    cursor_ = node;
    return node;
}

int16_t PointerList::insertFirst(void* item) {
    if (link(item) == nullptr) return 0;
    position_ = 1;
    return 1;
}

int16_t PointerList::append(void* item) {
    Node* node = link(item);
    if (node == nullptr) return 0;
    // The link step put the node between tail and first; moving tail_ onto it makes it last
    // instead. With A, B and new C the ring is B, C, A, and the order becomes A, B, C.
    tail_ = node;
    position_ = count_;
    return 1;
}

int16_t PointerList::first() {
    if (tail_ == nullptr) return 0;
    cursor_ = tail_->next;
    position_ = 1;
    return 1;
}

int16_t PointerList::next() {
    // The ring has no null end, so the tail is what stops a walk.
    if (tail_ == nullptr || cursor_ == tail_) return 0;
    cursor_ = cursor_->next;
    ++position_;
    return 1;
}

int16_t PointerList::last() {
    if (tail_ == nullptr || cursor_ == tail_) return 0;
    cursor_ = tail_;
    position_ = count_;
    return 1;
}

// Never wraps round: stops on the last node when steps are left over.
int16_t PointerList::skip(int32_t steps) {
    if (tail_ == nullptr) return 0;
    for (int32_t i = 0; i < steps; ++i) {
        if (next() == 0) return 0;
    }
    return 1;
}

// The cursor moves only when an item is found.
int16_t PointerList::find(Predicate predicate, const void* key) {
    Node* node = firstNode();
    // On an empty list node is null, but count_ is 0 and the loop never touches it.
    for (int32_t i = 1; i <= count_; ++i) {
        if (predicate(node->item, key) != 0) {
            cursor_ = node;
            position_ = i;
            return 1;
        }
        node = node->next;
    }
    return 0;
}

void PointerList::forEach(ItemFunction function, void* argument) {
    Node* node = firstNode();
    for (int32_t i = 0; i < count_; ++i) {
        Node* following = node->next;
        function(node->item, argument);
        node = following;
    }
}

int16_t PointerList::removeFirst() {
    Node* node = firstNode();
    if (node == nullptr) return 0;
    if (node == tail_) {
        tail_ = nullptr;
        cursor_ = nullptr;
        position_ = 0;
    } else {
        tail_->next = node->next;
        if (cursor_ == node) {
            cursor_ = node->next;
            position_ = 1;
        } else {
            // The cursor keeps its node, which moves up one place: position 3 becomes 2.
            --position_;
        }
    }
    --count_;
    // With any other ownsItems_ value the item outlives its node, and releasing it is left to the
    // caller.
    if (ownsItems_ == 1) destroyItem(node->item);
    delete node;
    return 1;
}

void* PointerList::currentItem() const { return cursor_ == nullptr ? nullptr : cursor_->item; }

// The item replaced is not released, even when the list owns its items.
int16_t PointerList::setCurrentItem(void* item) {
    if (cursor_ == nullptr) return 0;
    cursor_->item = item;
    return 1;
}

}  // namespace language
