#include "host/native/DirectServices.h"

#include <exception>
#include <string_view>

#include "host/core/HostCore.h"
#include "host/native/ActiveHost.h"
#include "host/native/NativeMemory.h"
#include "host/native/NativeServices.h"
#include "runtime/ServiceSlots.h"
#include "services/Characters.h"
#include "services/RowArguments.h"
#include "services/Tokenizer.h"

namespace tarn {

namespace {

using Word = std::uintptr_t;

std::int16_t intOf(Word v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// The call the whole way, through the core's call().
template <std::uint8_t Slot, typename... W>
Word wholeCall(W... args) {
    // Every direct service passes its own arguments on, so this checks its signature against the row.
    static_assert(services::argumentCount(Slot) == sizeof...(W) && !services::takesValues(Slot),
                  "a direct service's arguments differ from its row in runtime/ServiceRows.h");
    const Word fixed[] = {args...};
    Word result = 0;
    if (!NativeServices::dispatch(Slot, fixed, sizeof...(W), nullptr, result)) NativeServices::raiseFault();
    return result;
}

// Counts the call; a bound it passes ends the run as one passed in call()
// would, the fault raised once the handler has left the catch.
void count(HostCore& core, std::uint8_t slot) {
    try {
        core.countQuietCall(slot);
        return;
    } catch (const HostFault& e) {
        faultMessage() = e.what();
    } catch (const std::exception& e) {
        faultMessage() = std::string("the host failed counting a call: ") + e.what();
    }
    NativeServices::raiseFault();
}

template <std::uint8_t Slot>
Word characterService(Word c) {
    ActiveHost& host = theActiveHost;
    if (!host.direct) return wholeCall<Slot>(c);
    const std::int16_t v = intOf(c);
    Word result = 0;
    if constexpr (Slot == host::kIsdigit) result = services::isDigit(v) ? 1 : 0;
    else if constexpr (Slot == host::kIsxdigit) result = services::isHexDigit(v) ? 1 : 0;
    else result = static_cast<std::uint16_t>(services::toUpper(v));
    count(*host.core, Slot);
    return result;
}

template <std::uint8_t Slot>
Word stringService(Word s) {
    ActiveHost& host = theActiveHost;
    std::string_view text;
    bool writable = false;
    if (!host.direct || !host.memory->viewKnownString(s, text, writable)) return wholeCall<Slot>(s);
    Word result = 0;
    if constexpr (Slot == host::kAtoi) result = services::atoiValue(text.data(), text.size());
    else result = text.size() & 0xFFFF;
    count(*host.core, Slot);
    return result;
}

// The step the logged strtok takes (services::nextToken), over the string in place.
Word strtokService(Word s, Word delimiters) {
    ActiveHost& host = theActiveHost;
    if (!host.direct) return wholeCall<host::kStrtok>(s, delimiters);
    services::StrtokState<Addr>& state = host.core->strtokState();
    const Addr at = state.start(s, s == 0);
    std::string_view text, between;
    bool writable = true, unused = false;
    // The string it may end a token in must lie in writable memory.
    if ((at != 0 && (!host.memory->viewKnownString(at, text, writable) || !writable)) ||
        !host.memory->viewKnownString(delimiters, between, unused))
        return wholeCall<host::kStrtok>(s, delimiters);
    const auto token = services::nextToken(text.data(), text.size(), between.data(), between.size());
    if (token.delimiterAtEnd) reinterpret_cast<char*>(at)[token.end] = 0;
    state.advance(at, token, [](Addr p, std::size_t n) { return p + n; });
    count(*host.core, host::kStrtok);
    return token.found ? at + token.start : 0;
}

}  // namespace

void* directServiceFor(std::uint8_t slot) {
    switch (slot) {
        case host::kIsdigit: return reinterpret_cast<void*>(characterService<host::kIsdigit>);
        case host::kIsxdigit: return reinterpret_cast<void*>(characterService<host::kIsxdigit>);
        case host::kToupper: return reinterpret_cast<void*>(characterService<host::kToupper>);
        case host::kAtoi: return reinterpret_cast<void*>(stringService<host::kAtoi>);
        case host::kStrlen: return reinterpret_cast<void*>(stringService<host::kStrlen>);
        case host::kStrtok: return reinterpret_cast<void*>(strtokService);
        default: return nullptr;
    }
}

}  // namespace tarn
