/*
 * Keys the in-place objects' lifetime to objects_: a repeated setUp keeps them, and showPrompt
 * does nothing while it is null.
 */
#include "job/PromptOutput.h"

#include "language/ReadyPrompts.h"

namespace job {

void PromptOutput::setUp() {
    if (objects_ == nullptr) objects_ = new (storage_) Objects;
}

void PromptOutput::tearDown() {
    if (objects_ == nullptr) return;
    // Called directly, as storage_ is part of this object, not a heap block.
    objects_->~Objects();
    objects_ = nullptr;
}

void PromptOutput::showPrompt(int16_t number, int16_t waitForKey) {
    if (objects_ != nullptr) objects_->context.showPrompt(number, waitForKey);
}

void PromptOutput::pressEnterPrompt() { language::pressEnterPrompt(); }

}  // namespace job
