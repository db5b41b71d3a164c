#include "host/core/handlers/ServiceSignatures.h"

#include <array>

#include "host/core/handlers/ServiceCall.h"
#include "runtime/ServiceRows.h"

namespace tarn {

namespace {

#define TARN_SIGNATURE_ROW(slot, name, args, result, variadic, Handler) \
    ServiceSignature{slot, name, args, ResultKind::result, variadic, serveCall<slot, handle##Handler>},

constexpr ServiceSignature kSignatures[] = {TARN_SERVICE_ROWS(TARN_SIGNATURE_ROW)};

#undef TARN_SIGNATURE_ROW

constexpr bool argumentsFit() {
    for (const ServiceSignature& s : kSignatures)
        if (s.args.size() > kMaxServiceArgs) return false;
    return true;
}
static_assert(argumentsFit(), "kMaxServiceArgs holds every service's fixed arguments");

constexpr std::array<const ServiceSignature*, 256> makeIndex() {
    std::array<const ServiceSignature*, 256> index{};
    for (const ServiceSignature& s : kSignatures) index[s.slot] = &s;
    return index;
}

constexpr std::array<const ServiceSignature*, 256> kIndex = makeIndex();

}  // namespace

const ServiceSignature* signatureOf(std::uint8_t slot) { return kIndex[slot]; }

}  // namespace tarn
