// The job's prompt output: the seam where the output stream, its three code
// handlers and the prompt context on the caller's language file are made, used
// and torn down. The language prompts are not built yet: until they are, setting
// up and tearing down make nothing and no prompt is shown, so every call here is
// silent. The operations are virtual so that a test job can watch them.
#pragma once
#include <stdint.h>

namespace job {

class PromptOutput {
public:
    // Makes the stream, the handlers (ANSI, AVATAR, backslash codes) and the
    // prompt context, and registers the handlers.
    virtual void setUp();
    // Destroys them in the reverse order of their making.
    virtual void tearDown();
    // Shows one prompt from the caller's language file; its result is not used.
    virtual void showPrompt(int16_t number, int16_t waitForKey);
    // The press-Enter prompt, which waits for Enter.
    virtual void pressEnterPrompt();
};

}  // namespace job
