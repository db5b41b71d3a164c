#include "host/core/handlers/ServiceCall.h"

namespace tarn {

namespace {
constexpr std::string_view kNull = services::kNullWord;
constexpr std::string_view kBuffer = services::kBufferWord;
constexpr std::string_view kPlainPointer = services::kPointerWord;
constexpr std::string_view kFile = services::kFileWord;
}  // namespace

ServiceCall::ServiceCall(CoreState& s, GuestMemory& m, CallArgs& a, const ServiceSignature& signature,
                         CallLog::Draft* draft)
    : state(s), memory(m), args(a), signature_(signature), draft_(draft) {}

void ServiceCall::fault(const std::string& what) const { throw HostFault(std::string(name()) + ": " + what); }

std::int16_t ServiceCall::intArg(int index) {
    const auto v = static_cast<std::int16_t>(args.word(index));
    arg().number(v);
    return v;
}

std::uint16_t ServiceCall::wordArg(int index) {
    const std::uint16_t v = args.word(index);
    arg().number(v);
    return v;
}

std::uint8_t ServiceCall::charArg(int index) {
    const auto v = static_cast<std::uint8_t>(args.word(index));
    arg().character(v);
    return v;
}

std::int32_t ServiceCall::longArg(int index) {
    const auto v = static_cast<std::int32_t>(args.dword(index));
    arg().number(v);
    return v;
}

std::string_view ServiceCall::optionalStringView(int index, bool& isNull) {
    const Addr p = args.pointer(index);
    isNull = p == 0;
    if (isNull) {
        showArg(kNull);
        return {};
    }
    return stringAt(index, p);
}

std::string_view ServiceCall::stringView(int index) {
    const Addr p = args.pointer(index);
    if (p == 0) {
        showArg(kNull);
        fault("argument " + std::to_string(index + 1) + " is a null pointer where a string is needed");
    }
    return stringAt(index, p);
}

std::string_view ServiceCall::stringAt(int index, Addr p) {
    std::string_view text;
    try {
        text = memory.viewCString(p, state.stringArgCopies.at(static_cast<std::size_t>(index)));
    } catch (const HostFault& f) {
        fault("argument " + std::to_string(index + 1) + ": " + f.what());
    }
    if (logging()) {
        noteRange(index, p, text.size() + 1);
        arg().quoted(text);
    }
    return text;
}

std::string ServiceCall::optionalStringArg(int index, bool& isNull) {
    return std::string(optionalStringView(index, isNull));
}

std::string ServiceCall::stringArg(int index) { return std::string(stringView(index)); }

Addr ServiceCall::bufferArg(int index) {
    const Addr p = args.pointer(index);
    if (p == 0) {
        showArg(kNull);
        fault("argument " + std::to_string(index + 1) + " is a null pointer where a buffer is needed");
    }
    showArg(kBuffer);
    return p;
}

Addr ServiceCall::pointerArg(int index) {
    const Addr p = args.pointer(index);
    if (logging()) describePointer(arg(), p);
    return p;
}

OpenFile& ServiceCall::fileArg(int index, Addr* object) {
    const Addr p = args.pointer(index);
    OpenFile* file = state.openFiles.find(p);
    if (file == nullptr) {
        showArg(p == 0 ? kNull : kPlainPointer);
        fault("argument " + std::to_string(index + 1) + " is not an open FILE");
    }
    arg().text(kFile).number(file->number);
    if (object) *object = p;
    return *file;
}

void ServiceCall::noteRange(int index, Addr start, std::size_t size) { ranges_.note(index, start, size); }

void ServiceCall::writeTo(int index, Addr at, const void* data, std::size_t n) {
    try {
        memory.write(at, data, n);
    } catch (const HostFault& f) {
        fault("argument " + std::to_string(index + 1) + ": " + f.what());
    }
    if (logging()) noteRange(index, args.pointer(index), static_cast<std::size_t>(at - args.pointer(index)) + n);
}

std::string ServiceCall::readBounded(Addr a, std::size_t max) {
    std::string text;
    for (std::size_t i = 0; i < max; ++i) {
        char c = 0;
        memory.read(a + i, &c, 1);
        if (c == 0) break;
        text += c;
    }
    return text;
}

void ServiceCall::describePointer(LogText out, Addr p) const {
    if (!logging()) return;
    if (p == 0) {
        out.text(kNull);
        return;
    }
    int argument = 0;
    Addr into = 0;
    if (ranges_.find(p, argument, into)) {
        out.text(services::kArgumentWord).number(argument + 1);
        if (into != 0) out.text("+").number(into);
        return;
    }
    auto named = state.namedObjects.upper_bound(p);
    if (named != state.namedObjects.begin()) {
        --named;
        if (p < named->first + named->second.size) {
            out.text(named->second.name);
            if (p != named->first) out.text("+").number(static_cast<std::int64_t>(p - named->first));
            return;
        }
    }
    if (OpenFile* file = state.openFiles.find(p)) {
        out.text(kFile).number(file->number);
        return;
    }
    out.text(kPlainPointer);
}

}  // namespace tarn
