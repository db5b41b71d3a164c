#include "twdos/Text.h"

#include "services/LogQuoting.h"

namespace twdos {

namespace {

constexpr const char* kLowerDigits = "0123456789abcdef";
constexpr const char* kUpperDigits = "0123456789ABCDEF";

}  // namespace

void Text::clear() {
    size_ = 0;
    cut_ = false;
    if (capacity_ != 0) storage_[0] = 0;
}

void Text::add(char c) {
    if (size_ + 1 >= capacity_) {
        cut_ = true;
        return;
    }
    storage_[size_++] = c;
    storage_[size_] = 0;
}

void Text::add(const char* s) {
    while (*s) add(*s++);
}

void Text::addBytes(const char* bytes, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) add(bytes[i]);
}

void Text::addDecimal(int32_t v) {
    if (v < 0) {
        add('-');
        addUnsigned(0u - static_cast<uint32_t>(v));
    } else {
        addUnsigned(static_cast<uint32_t>(v));
    }
}

void Text::addUnsigned(uint32_t v, uint8_t base, bool upper, int16_t minimumDigits) {
    char digits[33];
    int16_t n = 0;
    const char* set = upper ? kUpperDigits : kLowerDigits;
    while (v != 0) {
        digits[n++] = set[v % base];
        v /= base;
    }
    while (n < minimumDigits && n < static_cast<int16_t>(sizeof digits)) digits[n++] = '0';
    while (n > 0) add(digits[--n]);
}

void Text::addHexWord(uint16_t v) {
    add("0x");
    addUnsigned(v, 16, false, 4);
}

void Text::addHexByte(uint8_t v) {
    add("0x");
    addUnsigned(v, 16, false, 2);
}

void Text::addEscaped(uint8_t c, char quote) {
    char piece[4];
    addBytes(piece, services::escapeByte(c, quote, piece));
}

void Text::addQuoted(const char* bytes, uint16_t n) {
    services::quote(bytes, n, services::kStringQuote, [this](const char* piece, uint8_t k) { addBytes(piece, k); });
}

void Text::addQuoted(const char* s) { addQuoted(s, stringLength(s)); }

void Text::addQuotedChar(uint8_t c) {
    const char byte = static_cast<char>(c);
    services::quote(&byte, static_cast<uint16_t>(1), services::kCharQuote,
                    [this](const char* piece, uint8_t k) { addBytes(piece, k); });
}

uint16_t stringLength(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    return n;
}

bool sameString(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

void copyString(char* to, uint16_t capacity, const char* from) {
    if (capacity == 0) return;
    uint16_t n = 0;
    while (from[n] && n + 1 < capacity) {
        to[n] = from[n];
        ++n;
    }
    to[n] = 0;
}

}  // namespace twdos
