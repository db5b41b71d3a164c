#include "twdos/Formatter.h"

#include "services/Formatter.h"

namespace twdos {

namespace {

// What the shared formatter asks of TWDOS: the values from the call's stack,
// %s strings through far pointers into a buffer of ours, the text into out.
class FormatHost {
public:
    using Size = uint16_t;
    struct StringValue {
        const char* data;
        Size length;
    };

    FormatHost(ServiceCall& call, ServiceCall::Values values, Text& out) : call_(call), values_(values), out_(out) {}

    uint16_t nextWord() { return values_.nextWord(); }
    uint32_t nextLong() { return values_.nextLong(); }
    Far nextPointer() { return values_.nextPointer(); }
    static bool isNull(Far p) { return p.isNull(); }
    // At most what a service reads; a longer string without a precision ends the run.
    StringValue readString(Far p, int32_t precision) {
        constexpr uint16_t kMost = ServiceCall::kStringBytes;
        if (precision < 0 && farLength(p, kMost) == kMost) call_.fault("a %s value longer than the host reads");
        const uint16_t most = precision >= 0 && precision < kMost ? static_cast<uint16_t>(precision) : kMost - 1;
        const uint16_t n = farLength(p, most);
        farRead(value_, p, n);
        return {value_, n};
    }

    void add(const char* bytes, Size n) { out_.addBytes(bytes, n); }
    void repeat(char c, uint32_t n) {
        for (uint32_t i = 0; i < n && !out_.cut(); ++i) out_.add(c);
    }

    void showSigned(int32_t v) { call_.newArg().addDecimal(v); }
    void showUnsigned(uint32_t v) { call_.newArg().addUnsigned(v); }
    void showCharacter(uint8_t c) { call_.newArg().addQuotedChar(c); }
    void showNull() { call_.showArg("NULL"); }
    void showString(const char* text, Size n) { call_.newArg().addQuoted(text, n); }

private:
    ServiceCall& call_;
    ServiceCall::Values values_;
    Text& out_;
    char value_[ServiceCall::kStringBytes];
};

}  // namespace

void formatValues(ServiceCall& call, ServiceCall::Values values, const char* format, uint16_t length, Text& out) {
    FormatHost host(call, values, out);
    services::formatValues(host, format, length);
}

}  // namespace twdos
