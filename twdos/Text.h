// Text built into a fixed buffer: numbers, and bytes quoted as the stand-in
// host's call log quotes them (C escapes, \xNN outside printable ASCII). What
// does not fit is dropped and the text remembers that it was cut.
#pragma once
#include <stdint.h>

namespace twdos {

class Text {
public:
    Text(char* storage, uint16_t capacity) : storage_(storage), capacity_(capacity) { clear(); }

    void clear();
    void add(char c);
    void add(const char* s);
    void addBytes(const char* bytes, uint16_t n);
    void addText(const Text& other) { addBytes(other.data(), other.size()); }
    void addDecimal(int32_t v);
    void addUnsigned(uint32_t v, uint8_t base = 10, bool upper = false, int16_t minimumDigits = 1);
    void addHexWord(uint16_t v);   // 0x0500
    void addHexByte(uint8_t v);    // 0x1f
    void addQuoted(const char* bytes, uint16_t n);   // "text"
    void addQuoted(const char* s);
    void addQuotedChar(uint8_t c);                   // 'c'
    // Appends the escaped form of one byte (without quotes).
    void addEscaped(uint8_t c, char quote);

    const char* data() const { return storage_; }
    uint16_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool cut() const { return cut_; }

private:
    char* storage_;
    uint16_t capacity_;   // one byte stays for the NUL
    uint16_t size_ = 0;
    bool cut_ = false;
};

uint16_t stringLength(const char* s);
bool sameString(const char* a, const char* b);
void copyString(char* to, uint16_t capacity, const char* from);

}  // namespace twdos
