// HostCore::callQuietly: the in-process binding's short way to the services
// that only look at the plug-in's memory, for runs whose call log nobody keeps.
#include "host/core/CoreState.h"
#include "host/core/HostCore.h"
#include "host/core/PlainServices.h"
#include "runtime/ServiceSlots.h"

namespace tarn {

namespace {

constexpr std::uint64_t kWordMask = 0xFFFF;

std::int16_t intOf(std::uint64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// The string at p, read in place; false where call() has something to say
// about it (a null pointer, memory that is not there).
bool viewOf(CoreState& s, GuestMemory& memory, Addr p, int index, std::string_view& text) {
    if (p == 0) return false;
    try {
        text = memory.viewCString(p, s.stringArgCopies[static_cast<std::size_t>(index)]);
    } catch (const HostFault&) {
        return false;
    }
    return true;
}

}  // namespace

bool HostCore::callQuietly(std::uint8_t slot, GuestMemory& memory, const std::uint64_t* args, int count,
                           std::uint64_t& result) {
    CoreState& s = *state_;
    if (s.log.kept()) return false;
    std::string_view text, delimiters;
    switch (slot) {
        case host::kIsdigit:
            if (count != 1) return false;
            result = plain::isDigit(intOf(args[0])) ? 1 : 0;
            break;
        case host::kIsxdigit:
            if (count != 1) return false;
            result = plain::isHexDigit(intOf(args[0])) ? 1 : 0;
            break;
        case host::kToupper:
            if (count != 1) return false;
            result = static_cast<std::uint64_t>(plain::toUpper(intOf(args[0]))) & kWordMask;
            break;
        case host::kAtoi:
            if (count != 1 || !viewOf(s, memory, args[0], 0, text)) return false;
            result = plain::atoiValue(text);
            break;
        case host::kStrlen:
            if (count != 1 || !viewOf(s, memory, args[0], 0, text)) return false;
            result = text.size() & kWordMask;
            break;
        case host::kStrtok: {
            const bool startNull = count == 2 && args[0] == 0;
            if (count != 2 || (!startNull && !viewOf(s, memory, args[0], 0, text)) ||
                !viewOf(s, memory, args[1], 1, delimiters))
                return false;
            std::string earlier;
            try {
                result = plain::strtokStep(s, memory, args[0], startNull, text, delimiters, earlier).at;
            } catch (const HostFault&) {
                return false;   // nothing changed: call() repeats it and reports it
            }
            break;
        }
        default: return false;
    }
    checkLimits();
    return true;
}

}  // namespace tarn
