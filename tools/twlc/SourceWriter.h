// Writes a language file back as the source twlc builds it from.
#pragma once
#include <string>

#include "tools/twlc/LanguageImage.h"

namespace twlc {

// Prompts that a build would write anyway for a missing number (empty, default
// colours, no hot-keys) are left out, except the last, which fixes the count.
std::string writeSource(const LanguageImage& image);

}  // namespace twlc
