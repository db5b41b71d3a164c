#include "host/core/Formatter.h"

#include <cstdlib>


namespace tarn {

namespace {

constexpr char kPercent = '%';
constexpr std::string_view kNullText = "(null)";
constexpr int kMaxField = 32767;   // a 16-bit width or precision

struct FieldFormat {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    int precision = -1;
    bool isLong = false;
};

std::string pad(std::string body, const FieldFormat& field, std::string_view prefix, bool numeric) {
    const std::size_t length = prefix.size() + body.size();
    const std::size_t width = static_cast<std::size_t>(field.width);
    if (length >= width) return std::string(prefix) + body;
    const std::size_t fill = width - length;
    if (field.left) return std::string(prefix) + body + std::string(fill, ' ');
    if (field.zero && numeric && field.precision < 0) return std::string(prefix) + std::string(fill, '0') + body;
    return std::string(fill, ' ') + std::string(prefix) + body;
}

std::string digits(std::uint32_t value, unsigned base, bool upper, int precision) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    while (value != 0) {
        out.insert(out.begin(), set[value % base]);
        value /= base;
    }
    if (precision < 0 && out.empty()) out = "0";
    while (static_cast<int>(out.size()) < precision) out.insert(out.begin(), '0');
    return out;
}

int takeNumber(std::string_view f, std::size_t& i, VarArgs& values, std::vector<Formatter::ShownValue>& shown,
               bool& fromArgs) {
    fromArgs = false;
    if (i < f.size() && f[i] == '*') {
        ++i;
        fromArgs = true;
        const auto v = static_cast<std::int16_t>(values.nextWord());
        shown.push_back({Formatter::ShownValue::Number, v, {}});
        return v;
    }
    int n = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        n = n * 10 + (f[i] - '0');
        if (n > kMaxField) n = kMaxField;
        ++i;
    }
    return n;
}

}  // namespace

Formatter::Result Formatter::format(std::string_view f, VarArgs& values,
                                    const std::function<std::string(Addr, std::size_t)>& readString) {
    Result result;
    std::string& out = result.text;
    std::size_t i = 0;
    while (i < f.size()) {
        if (f[i] != kPercent) {
            out += f[i++];
            continue;
        }
        const std::size_t start = i++;
        FieldFormat field;
        for (bool more = true; more && i < f.size();) {
            switch (f[i]) {
                case '-': field.left = true; ++i; break;
                case '+': field.plus = true; ++i; break;
                case ' ': field.space = true; ++i; break;
                case '#': field.alternate = true; ++i; break;
                case '0': field.zero = true; ++i; break;
                default: more = false; break;
            }
        }
        bool fromArgs = false;
        field.width = takeNumber(f, i, values, result.shownValues, fromArgs);
        if (field.width < 0) {
            field.left = true;
            field.width = -field.width;
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            field.precision = takeNumber(f, i, values, result.shownValues, fromArgs);
            if (field.precision < 0) field.precision = -1;
        }
        if (i < f.size() && (f[i] == 'l' || f[i] == 'h')) field.isLong = f[i++] == 'l';
        if (i >= f.size()) {
            out += f.substr(start);
            break;
        }
        const char conversion = f[i++];
        switch (conversion) {
            case 'd':
            case 'i': {
                const std::int32_t v = field.isLong ? static_cast<std::int32_t>(values.nextLong())
                                                   : static_cast<std::int16_t>(values.nextWord());
                result.shownValues.push_back({ShownValue::Number, v, {}});
                const std::uint32_t magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
                const std::string_view sign = v < 0 ? "-" : field.plus ? "+" : field.space ? " " : "";
                out += pad(digits(magnitude, 10, false, field.precision), field, sign, true);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const std::uint32_t v = field.isLong ? values.nextLong() : values.nextWord();
                result.shownValues.push_back({ShownValue::Number, v, {}});
                const unsigned base = conversion == 'u' ? 10 : 16;
                const std::string body = digits(v, base, conversion == 'X', field.precision);
                const std::string_view prefix =
                    (field.alternate && base == 16 && v != 0) ? (conversion == 'X' ? "0X" : "0x") : "";
                out += pad(body, field, prefix, true);
                break;
            }
            case 'c': {
                const auto c = static_cast<char>(values.nextWord());
                result.shownValues.push_back({ShownValue::Character, static_cast<std::uint8_t>(c), {}});
                out += pad(std::string(1, c), field, "", false);
                break;
            }
            case 's': {
                const Addr p = values.nextPointer();
                const std::size_t most = field.precision >= 0 ? static_cast<std::size_t>(field.precision) : 65535;
                std::string text = p == 0 ? std::string(kNullText) : readString(p, most);
                if (p == 0) result.shownValues.push_back({ShownValue::Null, 0, {}});
                else result.shownValues.push_back({ShownValue::String, 0, text});
                if (field.precision >= 0 && text.size() > static_cast<std::size_t>(field.precision))
                    text.resize(static_cast<std::size_t>(field.precision));
                out += pad(text, field, "", false);
                break;
            }
            case kPercent:
                out += kPercent;
                break;
            default:
                out += f.substr(start, i - start);
                break;
        }
    }
    return result;
}

}  // namespace tarn
