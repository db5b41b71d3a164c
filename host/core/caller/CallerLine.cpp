#include "host/core/caller/CallerLine.h"

namespace tarn {

std::string CallerLine::carry(std::string_view sent) {
    std::string line;
    line.reserve(sent.size() + 1);
    for (char b : sent) {
        if (b == kLineFeed && !afterCarriageReturn_) line += kCarriageReturn;
        line += b;
        afterCarriageReturn_ = b == kCarriageReturn;
    }
    return line;
}

std::string CallerLine::of(std::string_view sent) { return CallerLine().carry(sent); }

}  // namespace tarn
