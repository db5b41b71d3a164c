#include "host/core/ServiceSignatures.h"

#include <array>

#include "host/core/ServiceShapes.h"

namespace tarn {

namespace {

using tarn_shapes::kServiceShapeCount;
using tarn_shapes::kServiceShapes;
using tarn_shapes::ResultShape;

static_assert(static_cast<int>(ResultKind::None) == static_cast<int>(ResultShape::None) &&
                  static_cast<int>(ResultKind::Word) == static_cast<int>(ResultShape::Word) &&
                  static_cast<int>(ResultKind::Long) == static_cast<int>(ResultShape::Long) &&
                  static_cast<int>(ResultKind::Pointer) == static_cast<int>(ResultShape::Pointer),
              "ResultKind follows ResultShape");

// The shared table (ServiceShapes.h) in this host's types.
constexpr std::array<ServiceSignature, kServiceShapeCount> makeSignatures() {
    std::array<ServiceSignature, kServiceShapeCount> signatures{};
    for (std::size_t i = 0; i < kServiceShapeCount; ++i) {
        const tarn_shapes::ServiceShape& s = kServiceShapes[i];
        signatures[i] = {s.slot, s.name, s.args, static_cast<ResultKind>(s.result), s.variadic};
    }
    return signatures;
}

constexpr std::array<ServiceSignature, kServiceShapeCount> kSignatures = makeSignatures();

// Entries start out null, which marks a slot without a row. An 8-bit slot cannot pass the end, so
// signatureOf needs no range check.
constexpr std::array<const ServiceSignature*, 256> makeIndex() {
    std::array<const ServiceSignature*, 256> index{};
    for (const ServiceSignature& s : kSignatures) index[s.slot] = &s;
    return index;
}

constexpr std::array<const ServiceSignature*, 256> kIndex = makeIndex();

}  // namespace

const ServiceSignature* signatureOf(std::uint8_t slot) { return kIndex[slot]; }

}  // namespace tarn
