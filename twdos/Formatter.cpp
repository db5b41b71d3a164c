#include "twdos/Formatter.h"

namespace twdos {

namespace {

constexpr char kPercent = '%';
constexpr const char* kNullText = "(null)";
constexpr int16_t kMaxField = 32767;
constexpr uint16_t kFieldBytes = 1100;   // a %s value of the longest string a service reads, with room to pad

struct FieldFormat {
    bool left, plus, space, alternate, zero;
    int16_t width;
    int16_t precision;
    bool isLong;
};

void pad(Text& out, const char* body, uint16_t bodyLength, const FieldFormat& field, const char* prefix, bool numeric) {
    const uint16_t prefixLength = stringLength(prefix);
    const uint32_t length = static_cast<uint32_t>(prefixLength) + bodyLength;
    const uint32_t width = field.width > 0 ? static_cast<uint32_t>(field.width) : 0;
    const uint32_t fill = length >= width ? 0 : width - length;
    const auto repeat = [&out](char c, uint32_t n) {
        for (uint32_t i = 0; i < n && !out.cut(); ++i) out.add(c);
    };
    if (fill == 0 || field.left) {
        out.add(prefix);
        out.addBytes(body, bodyLength);
        repeat(' ', fill);
    } else if (field.zero && numeric && field.precision < 0) {
        out.add(prefix);
        repeat('0', fill);
        out.addBytes(body, bodyLength);
    } else {
        repeat(' ', fill);
        out.add(prefix);
        out.addBytes(body, bodyLength);
    }
}

// The digits of value, with at least precision of them (none for a zero
// value with precision 0).
uint16_t digits(char* to, uint32_t value, uint8_t base, bool upper, int16_t precision) {
    char text[40];
    Text t(text, sizeof text);
    if (value != 0 || precision < 0) t.addUnsigned(value, base, upper, 1);
    uint16_t n = 0;
    for (int16_t missing = static_cast<int16_t>(precision - t.size()); missing > 0 && n < 32; --missing) to[n++] = '0';
    for (uint16_t i = 0; i < t.size(); ++i) to[n++] = text[i];
    return n;
}

int16_t takeNumber(const char* f, uint16_t length, uint16_t& i, ServiceCall& call) {
    if (i < length && f[i] == '*') {
        ++i;
        const auto v = static_cast<int16_t>(call.nextWord());
        call.newArg().addDecimal(v);
        return v;
    }
    int16_t n = 0;
    while (i < length && f[i] >= '0' && f[i] <= '9') {
        const int32_t next = static_cast<int32_t>(n) * 10 + (f[i] - '0');
        n = next > kMaxField ? kMaxField : static_cast<int16_t>(next);
        ++i;
    }
    return n;
}

}  // namespace

void formatValues(ServiceCall& call, const char* f, uint16_t length, Text& out) {
    uint16_t i = 0;
    while (i < length) {
        if (f[i] != kPercent) {
            out.add(f[i++]);
            continue;
        }
        const uint16_t start = i++;
        FieldFormat field{false, false, false, false, false, 0, -1, false};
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
        field.width = takeNumber(f, length, i, call);
        if (field.width < 0) {
            field.left = true;
            field.width = static_cast<int16_t>(-field.width);
        }
        if (i < length && f[i] == '.') {
            ++i;
            field.precision = takeNumber(f, length, i, call);
            if (field.precision < 0) field.precision = -1;
        }
        if (i < length && (f[i] == 'l' || f[i] == 'h')) field.isLong = f[i++] == 'l';
        if (i >= length) {
            out.addBytes(f + start, static_cast<uint16_t>(length - start));
            break;
        }
        const char conversion = f[i++];
        char body[kFieldBytes];
        switch (conversion) {
            case 'd':
            case 'i': {
                const int32_t v = field.isLong ? static_cast<int32_t>(call.nextLong())
                                               : static_cast<int16_t>(call.nextWord());
                call.newArg().addDecimal(v);
                const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
                const char* sign = v < 0 ? "-" : field.plus ? "+" : field.space ? " " : "";
                pad(out, body, digits(body, magnitude, 10, false, field.precision), field, sign, true);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const uint32_t v = field.isLong ? call.nextLong() : call.nextWord();
                call.newArg().addUnsigned(v);
                const uint8_t base = conversion == 'u' ? 10 : 16;
                const uint16_t n = digits(body, v, base, conversion == 'X', field.precision);
                const char* prefix = (field.alternate && base == 16 && v != 0) ? (conversion == 'X' ? "0X" : "0x") : "";
                pad(out, body, n, field, prefix, true);
                break;
            }
            case 'c': {
                const auto c = static_cast<char>(call.nextWord());
                call.newArg().addQuotedChar(static_cast<uint8_t>(c));
                pad(out, &c, 1, field, "", false);
                break;
            }
            case 's': {
                const Far p = call.nextPointer();
                uint16_t n = 0;
                if (p.isNull()) {
                    copyString(body, sizeof body, kNullText);
                    n = stringLength(body);
                    call.showArg("NULL");
                } else {
                    const uint16_t most = field.precision >= 0 && static_cast<uint16_t>(field.precision) < ServiceCall::kStringBytes
                                              ? static_cast<uint16_t>(field.precision)
                                              : ServiceCall::kStringBytes - 1;
                    if (field.precision < 0 && farLength(p, ServiceCall::kStringBytes) == ServiceCall::kStringBytes)
                        call.fault("a %s value longer than the host reads");
                    n = farLength(p, most);
                    farRead(body, p, n);
                    call.newArg().addQuoted(body, n);
                }
                if (field.precision >= 0 && n > static_cast<uint16_t>(field.precision)) n = static_cast<uint16_t>(field.precision);
                pad(out, body, n, field, "", false);
                break;
            }
            case kPercent:
                out.add(kPercent);
                break;
            default:
                out.addBytes(f + start, static_cast<uint16_t>(i - start));
                break;
        }
    }
}

}  // namespace twdos
