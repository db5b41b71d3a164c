/*
 * Removal frees a record's storage without running its destructor, so the strings go first.
 */
#include "language/PromptCache.h"
#include "language/PromptRecord.h"

namespace language {

PromptCache::~PromptCache() {
    for (int16_t more = first(); more != 0; more = next()) {
        static_cast<PromptRecord*>(currentItem())->releaseStrings();
    }
}

}  // namespace language
