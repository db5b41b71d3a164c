#include "host/core/ServiceCall.h"

namespace tarn {

namespace {
constexpr std::string_view kNull = "NULL";
constexpr std::string_view kBuffer = "buf";
constexpr std::string_view kPlainPointer = "ptr";
}  // namespace

ServiceCall::ServiceCall(CoreState& s, GuestMemory& m, CallArgs& a, const ServiceSignature& signature)
    : state(s), memory(m), args(a), signature_(signature), logging_(s.log.kept()) {}

void ServiceCall::fault(const std::string& what) const { throw HostFault(std::string(name()) + ": " + what); }

void ServiceCall::showArg(std::string text) {
    if (logging_) shownArgs_.push_back(std::move(text));
}

std::int16_t ServiceCall::intArg(int index) {
    const auto v = static_cast<std::int16_t>(args.word(index));
    if (logging_) showArg(std::to_string(v));
    return v;
}

std::uint16_t ServiceCall::wordArg(int index) {
    const std::uint16_t v = args.word(index);
    if (logging_) showArg(std::to_string(v));
    return v;
}

std::uint8_t ServiceCall::charArg(int index) {
    const auto v = static_cast<std::uint8_t>(args.word(index));
    if (logging_) showArg(CallLog::quoteChar(v));
    return v;
}

std::int32_t ServiceCall::longArg(int index) {
    const auto v = static_cast<std::int32_t>(args.dword(index));
    if (logging_) showArg(std::to_string(v));
    return v;
}

std::string ServiceCall::optionalStringArg(int index, bool& isNull) {
    const Addr p = args.pointer(index);
    isNull = p == 0;
    if (isNull) {
        showArg(std::string(kNull));
        return {};
    }
    std::string text;
    try {
        text = memory.readCString(p);
    } catch (const HostFault& f) {
        fault("argument " + std::to_string(index + 1) + ": " + f.what());
    }
    if (logging_) {
        noteRange(index, p, text.size() + 1);
        showArg(CallLog::quote(text));
    }
    return text;
}

std::string ServiceCall::stringArg(int index) {
    if (args.pointer(index) == 0) {
        showArg(std::string(kNull));
        fault("argument " + std::to_string(index + 1) + " is a null pointer where a string is needed");
    }
    bool isNull = false;
    return optionalStringArg(index, isNull);
}

Addr ServiceCall::bufferArg(int index) {
    const Addr p = args.pointer(index);
    if (p == 0) {
        showArg(std::string(kNull));
        fault("argument " + std::to_string(index + 1) + " is a null pointer where a buffer is needed");
    }
    showArg(std::string(kBuffer));
    return p;
}

Addr ServiceCall::pointerArg(int index) {
    const Addr p = args.pointer(index);
    if (logging_) showArg(describePointer(p));
    return p;
}

OpenFile& ServiceCall::fileArg(int index, Addr* object) {
    const Addr p = args.pointer(index);
    OpenFile* file = state.openFiles.find(p);
    if (file == nullptr) {
        showArg(p == 0 ? std::string(kNull) : std::string(kPlainPointer));
        fault("argument " + std::to_string(index + 1) + " is not an open FILE");
    }
    if (logging_) showArg("FILE#" + std::to_string(file->number));
    if (object) *object = p;
    return *file;
}

void ServiceCall::noteRange(int index, Addr start, std::size_t size) {
    if (ranges_.size() <= static_cast<std::size_t>(index)) ranges_.resize(static_cast<std::size_t>(index) + 1);
    Range& r = ranges_[static_cast<std::size_t>(index)];
    if (r.size == 0) {
        r = Range{start, size};
    } else if (start >= r.start && start + size > r.start + r.size) {
        r.size = start + size - r.start;
    }
}

void ServiceCall::writeTo(int index, Addr at, const void* data, std::size_t n) {
    try {
        memory.write(at, data, n);
    } catch (const HostFault& f) {
        fault("argument " + std::to_string(index + 1) + ": " + f.what());
    }
    if (logging_) noteRange(index, args.pointer(index), static_cast<std::size_t>(at - args.pointer(index)) + n);
}

std::string ServiceCall::readBounded(Addr a, std::size_t max) {
    std::string text;
    // Reading one byte at a time touches nothing beyond the NUL or beyond max, where the memory
    // may not be readable.
    for (std::size_t i = 0; i < max; ++i) {
        char c = 0;
        memory.read(a + i, &c, 1);
        if (c == 0) break;
        text += c;
    }
    return text;
}

std::string ServiceCall::describePointer(Addr p) const {
    if (!logging_) return {};
    if (p == 0) return std::string(kNull);
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        const Range& r = ranges_[i];
        if (r.size != 0 && p >= r.start && p < r.start + r.size) {
            const std::string arg = "arg" + std::to_string(i + 1);
            return p == r.start ? arg : arg + "+" + std::to_string(p - r.start);
        }
    }
    auto named = state.namedObjects.upper_bound(p);
    if (named != state.namedObjects.begin()) {
        --named;
        if (p < named->first + named->second.size) {
            return p == named->first ? named->second.name
                                     : named->second.name + "+" + std::to_string(p - named->first);
        }
    }
    if (OpenFile* file = state.openFiles.find(p)) return "FILE#" + std::to_string(file->number);
    return std::string(kPlainPointer);
}

std::string ServiceCall::line() const {
    std::string text = heap_ ? std::string(CallLog::kHeapMark) : std::string();
    text += std::string(name()) + "(";
    for (std::size_t i = 0; i < shownArgs_.size(); ++i) text += (i ? ", " : "") + shownArgs_[i];
    text += ")";
    if (!result_.empty()) text += " = " + result_;
    for (std::size_t i = 0; i < effects_.size(); ++i) text += (i ? ", " : " -> ") + effects_[i];
    return text;
}

}  // namespace tarn
