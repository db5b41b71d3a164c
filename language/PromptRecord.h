// One prompt read from the language file: its record header, its number and heap
// copies of its text and hot-keys. The strings are owned by the record but
// released explicitly (releaseStrings), because the cache that holds records
// releases their storage through the list's generic destroyItem.
#pragma once
#include <stdint.h>
#include "language/LanguageFormat.h"
#include "runtime/Heap.h"

namespace language {

class PromptRecord : public runtime::HeapObject {
public:
    // Copies the eight header bytes; text and hot-keys start null.
    PromptRecord(const uint8_t* headerBytes, int16_t number);

    const PromptRecordHeader& header() const { return header_; }
    int16_t number() const { return number_; }
    const char* text() const { return text_; }
    // Null when the prompt has no hot-keys.
    const char* hotKeys() const { return hotKeys_; }
    uint8_t colour() const { return header_.colour(); }
    uint8_t highlightColour() const { return header_.highlightColour(); }

    // The record takes ownership of the strings.
    void setText(char* text) { text_ = text; }
    void setHotKeys(char* hotKeys) { hotKeys_ = hotKeys; }
    // Releases both strings (those that are not null) and leaves them null.
    void releaseStrings();

private:
    PromptRecordHeader header_;
    int16_t number_;
    char* text_;
    char* hotKeys_;
};

// A heap copy of a NUL-terminated string; null for a null string or no memory.
char* duplicateString(const char* s);

// The cache's search predicate: 1 when the record's number is the 16-bit number
// the key points to.
int16_t samePromptNumber(const void* item, const void* key);

}  // namespace language
