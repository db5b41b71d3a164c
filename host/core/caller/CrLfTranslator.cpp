#include "host/core/caller/CrLfTranslator.h"

namespace tarn {

std::string CrLfTranslator::carry(std::string_view sent) {
    std::string out;
    out.reserve(sent.size() + 1);
    for (char b : sent) {
        if (b == kLineFeed && !afterCarriageReturn_) out += kCarriageReturn;
        out += b;
        afterCarriageReturn_ = b == kCarriageReturn;
    }
    return out;
}

std::string CrLfTranslator::of(std::string_view sent) { return CrLfTranslator().carry(sent); }

}  // namespace tarn
