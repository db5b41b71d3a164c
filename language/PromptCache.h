// The prompts a PromptContext has read, newest first. Always owns its records.
#pragma once
#include "language/PointerList.h"

namespace language {

class PromptCache : public PointerList {
public:
    PromptCache() : PointerList(1) {}
    // Releases every record's strings; the list's destructor then releases the
    // records themselves.
    ~PromptCache() override;
};

}  // namespace language
