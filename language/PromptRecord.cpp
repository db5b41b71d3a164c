/*
 * Builds prompt records and frees their strings; duplicateString makes heap copies of the kind a
 * record can own, and samePromptNumber matches records by number in a cache search.
 */
#include "language/PromptRecord.h"
#include "runtime/HostServices.h"

namespace language {

PromptRecord::PromptRecord(const uint8_t* headerBytes, int16_t number)
    : header_(), number_(number), text_(nullptr), hotKeys_(nullptr) {
    for (uint16_t i = 0; i < kRecordHeaderSize; ++i) header_.bytes[i] = headerBytes[i];
}

void PromptRecord::releaseStrings() {
    if (text_ != nullptr) runtime::heapRelease(text_);
    if (hotKeys_ != nullptr) runtime::heapRelease(hotKeys_);
    // Once both pointers are null, a second call releases nothing.
    text_ = nullptr;
    hotKeys_ = nullptr;
}

char* duplicateString(const char* s) {
    if (s == nullptr) return nullptr;
    uint16_t length = host::strlen(s);
    // The copy's size with its terminator has to fit the allocator's 16-bit count.
    if (length == UINT16_MAX) return nullptr;
    // Five characters ask for 6 bytes; 65535 would wrap to 0 here.
    char* copy = static_cast<char*>(runtime::heapAllocate(static_cast<uint16_t>(length + 1)));
    if (copy == nullptr) return nullptr;
    host::strcpy(copy, s);
    return copy;
}

int16_t samePromptNumber(const void* item, const void* key) {
    // Neither pointer is checked, so both must be non-null and key must point to an int16_t, as
    // showPrompt's &number does.
    const PromptRecord* record = static_cast<const PromptRecord*>(item);
    return record->number() == *static_cast<const int16_t*>(key) ? 1 : 0;
}

}  // namespace language
