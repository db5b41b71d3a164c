// The job's prompt output: the output stream, its three code handlers and the
// prompt context on the caller's language file, made in place (no heap for the
// five objects) when the job sets up and destroyed when it tears down. The
// operations are virtual so that a test job can watch them.
#pragma once
#include <stdint.h>
#include "language/PromptContext.h"
#include "runtime/Heap.h"
#include "terminal/StandardHandlers.h"

namespace job {

class PromptOutput {
public:
    PromptOutput() : objects_(nullptr) {}
    PromptOutput(const PromptOutput&) = delete;
    PromptOutput& operator=(const PromptOutput&) = delete;

    // Makes the stream, the handlers (ANSI, AVATAR, backslash codes) and the
    // prompt context, which opens the language file, then registers the handlers.
    virtual void setUp();
    // Destroys the context, the handlers and the stream, in that order.
    virtual void tearDown();
    // Shows one prompt from the caller's language file; its result is not used.
    virtual void showPrompt(int16_t number, int16_t waitForKey);
    // The press-Enter prompt, which waits for Enter.
    virtual void pressEnterPrompt();

private:
    // Members are made in this order and destroyed in the reverse one.
    struct Objects : runtime::HeapObject {
        Objects() : context(&stream) { handlers.registerOn(stream); }
        terminal::OutputStream stream;
        terminal::StandardHandlers handlers;
        language::PromptContext context;
    };

    Objects* objects_;
    alignas(Objects) unsigned char storage_[sizeof(Objects)];
};

}  // namespace job
