// The host's formatted printing (printf_user, sprintf): %d %i %u %x %X %c %s
// %ld %li %lu %lx %lX %%, with the flags - + space # 0, a width and a
// precision (digits or *), as Borland's printf takes them. The host's int is
// 16 bits: %d takes one word, %ld a long. A conversion outside this subset
// (%f, %p, %n, ...) is printed as written and takes no value, so that a
// format can never make the host write through a pointer.
//
// The host supplies where values, strings and text are (Host below): the
// stand-in host reads them from the emulated or native memory into a
// std::string, TWDOS through far pointers into a buffer of its own.
#pragma once
#include <stdint.h>

namespace services {

// Host gives:
//   Size                               the type of a length
//   uint16_t nextWord(), uint32_t nextLong(), Pointer nextPointer(), bool isNull(Pointer)
//   StringValue readString(Pointer p, int32_t precision)
//                                      a %s value (precision < 0: no limit), with
//                                      const char* data and Size length
//   void add(const char* bytes, Size n), void repeat(char c, uint32_t n)   the text made
//   void showSigned(int32_t), showUnsigned(uint32_t), showCharacter(uint8_t),
//   showString(const char*, Size), showNull()           each value taken, for the log
template <typename Host>
void formatValues(Host& host, const char* f, typename Host::Size length) {
    using Size = typename Host::Size;
    constexpr char kPercent = '%';
    constexpr int32_t kMaxField = 32767;   // a 16-bit width or precision
    constexpr const char* kNullText = "(null)";

    struct Field {
        bool left = false, plus = false, space = false, alternate = false, zero = false;
        int32_t width = 0;
        int32_t precision = -1;
        bool isLong = false;
    };
    // A width or precision: digits, or * for the next value.
    const auto takeNumber = [&](Size& i) -> int32_t {
        if (i < length && f[i] == '*') {
            ++i;
            const auto v = static_cast<int16_t>(host.nextWord());
            host.showSigned(v);
            return v;
        }
        int32_t n = 0;
        while (i < length && f[i] >= '0' && f[i] <= '9') {
            n = n * 10 + (f[i] - '0');
            if (n > kMaxField) n = kMaxField;
            ++i;
        }
        return n;
    };
    // prefix, zeros, body, padded to the field's width.
    const auto pad = [&](const Field& field, const char* prefix, uint8_t prefixLength, uint32_t zeros,
                         const char* body, Size bodyLength, bool numeric) {
        const uint32_t used = prefixLength + zeros + static_cast<uint32_t>(bodyLength);
        const uint32_t width = static_cast<uint32_t>(field.width);
        const uint32_t fill = used >= width ? 0 : width - used;
        if (fill != 0 && !field.left && !(field.zero && numeric && field.precision < 0)) host.repeat(' ', fill);
        host.add(prefix, prefixLength);
        if (fill != 0 && !field.left && field.zero && numeric && field.precision < 0) host.repeat('0', fill);
        host.repeat('0', zeros);
        host.add(body, bodyLength);
        if (fill != 0 && field.left) host.repeat(' ', fill);
    };
    // A number: its digits (none for 0 with precision 0), zeros up to the precision.
    const auto number = [&](const Field& field, uint32_t value, uint8_t base, bool upper, const char* prefix,
                            uint8_t prefixLength) {
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[12];
        uint8_t n = sizeof digits;
        for (uint32_t v = value; v != 0; v /= base) digits[--n] = set[v % base];
        if (n == sizeof digits && field.precision < 0) digits[--n] = '0';
        const uint8_t count = static_cast<uint8_t>(sizeof digits - n);
        const uint32_t zeros = field.precision > count ? static_cast<uint32_t>(field.precision) - count : 0;
        pad(field, prefix, prefixLength, zeros, digits + n, count, true);
    };

    Size i = 0;
    while (i < length) {
        if (f[i] != kPercent) {
            Size run = i;
            while (run < length && f[run] != kPercent) ++run;
            host.add(f + i, static_cast<Size>(run - i));
            i = run;
            continue;
        }
        const Size start = i++;
        Field field;
        for (bool more = true; more && i < length;) {
            switch (f[i]) {
                case '-': field.left = true; ++i; break;
                case '+': field.plus = true; ++i; break;
                case ' ': field.space = true; ++i; break;
                case '#': field.alternate = true; ++i; break;
                case '0': field.zero = true; ++i; break;
                default: more = false; break;
            }
        }
        field.width = takeNumber(i);
        if (field.width < 0) {
            field.left = true;
            field.width = -field.width;
        }
        if (i < length && f[i] == '.') {
            ++i;
            field.precision = takeNumber(i);
            if (field.precision < 0) field.precision = -1;
        }
        if (i < length && (f[i] == 'l' || f[i] == 'h')) field.isLong = f[i++] == 'l';
        if (i >= length) {
            host.add(f + start, static_cast<Size>(length - start));
            break;
        }
        const char conversion = f[i++];
        switch (conversion) {
            case 'd':
            case 'i': {
                const int32_t v = field.isLong ? static_cast<int32_t>(host.nextLong())
                                               : static_cast<int16_t>(host.nextWord());
                host.showSigned(v);
                const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
                const char* sign = v < 0 ? "-" : field.plus ? "+" : field.space ? " " : "";
                number(field, magnitude, 10, false, sign, *sign != 0 ? 1 : 0);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const uint32_t v = field.isLong ? host.nextLong() : host.nextWord();
                host.showUnsigned(v);
                const bool hex = conversion != 'u';
                const bool prefixed = field.alternate && hex && v != 0;
                number(field, v, hex ? 16 : 10, conversion == 'X', conversion == 'X' ? "0X" : "0x", prefixed ? 2 : 0);
                break;
            }
            case 'c': {
                const auto c = static_cast<char>(host.nextWord());
                host.showCharacter(static_cast<uint8_t>(c));
                pad(field, "", 0, 0, &c, 1, false);
                break;
            }
            case 's': {
                const auto p = host.nextPointer();
                const char* text = kNullText;
                Size n = 6;
                if (host.isNull(p)) {
                    host.showNull();
                } else {
                    const auto value = host.readString(p, field.precision);
                    text = value.data;
                    n = value.length;
                    host.showString(text, n);
                }
                if (field.precision >= 0 && static_cast<uint32_t>(n) > static_cast<uint32_t>(field.precision))
                    n = static_cast<Size>(field.precision);
                pad(field, "", 0, 0, text, n, false);
                break;
            }
            case kPercent:
                host.add(&kPercent, 1);
                break;
            default:
                host.add(f + start, static_cast<Size>(i - start));
                break;
        }
    }
}

}  // namespace services
