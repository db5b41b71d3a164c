#include "job/PromptOutput.h"

namespace job {

// Nothing is shown until the language prompts exist; see the header.
void PromptOutput::setUp() {}
void PromptOutput::tearDown() {}
void PromptOutput::showPrompt(int16_t, int16_t) {}
void PromptOutput::pressEnterPrompt() {}

}  // namespace job
