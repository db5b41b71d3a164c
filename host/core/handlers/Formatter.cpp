#include "host/core/handlers/Formatter.h"

#include "services/Formatter.h"

namespace tarn {

namespace {

// What the shared formatter asks of the stand-in host: the values from the
// call's stack, %s strings through readString, the text into a std::string.
class FormatHost {
public:
    using Size = std::size_t;
    struct StringValue {
        const char* data;
        Size length;
    };

    FormatHost(VarArgs& values, const std::function<std::string(Addr, std::size_t)>& readString,
               Formatter::Result& result)
        : values_(values), readString_(readString), result_(result) {}

    std::uint16_t nextWord() { return values_.nextWord(); }
    std::uint32_t nextLong() { return values_.nextLong(); }
    Addr nextPointer() { return values_.nextPointer(); }
    static bool isNull(Addr p) { return p == 0; }
    StringValue readString(Addr p, std::int32_t precision) {
        constexpr std::size_t kNoLimit = 65535;
        value_ = readString_(p, precision < 0 ? kNoLimit : static_cast<std::size_t>(precision));
        return {value_.data(), value_.size()};
    }

    void add(const char* bytes, Size n) { result_.text.append(bytes, n); }
    void repeat(char c, std::uint32_t n) { result_.text.append(n, c); }

    void showSigned(std::int32_t v) { show(Formatter::ShownValue::Number, v); }
    void showUnsigned(std::uint32_t v) { show(Formatter::ShownValue::Number, v); }
    void showCharacter(std::uint8_t c) { show(Formatter::ShownValue::Character, c); }
    void showNull() { show(Formatter::ShownValue::Null, 0); }
    void showString(const char* text, Size n) {
        result_.shownValues.push_back({Formatter::ShownValue::String, 0, std::string(text, n)});
    }

private:
    void show(Formatter::ShownValue::Kind kind, std::int64_t v) { result_.shownValues.push_back({kind, v, {}}); }

    VarArgs& values_;
    const std::function<std::string(Addr, std::size_t)>& readString_;
    Formatter::Result& result_;
    std::string value_;   // the %s value being printed
};

}  // namespace

Formatter::Result Formatter::format(std::string_view format, VarArgs& values,
                                    const std::function<std::string(Addr, std::size_t)>& readString) {
    Result result;
    FormatHost host(values, readString, result);
    services::formatValues(host, format.data(), format.size());
    return result;
}

}  // namespace tarn
