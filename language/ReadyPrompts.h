// The two ready-made questions built on showPrompt: the page pause of display
// files and the press-Enter prompt that ends a node message. Each makes its own
// PromptContext (the press-Enter prompt also its own stream) and tears it down
// before it returns.
#pragma once
#include <stdint.h>

namespace terminal {
class OutputStream;
}

namespace language {

enum PromptNumberRole : int16_t {
    kMorePrompt = 4,
    kPressEnterPrompt = 7,
};

enum MoreAnswer : int16_t {
    MoreStop = 0,
    MoreContinue = 1,
    MoreNonStop = 2,
};

// The more prompt's key buffer: four hot-keys, the added Enter and the NUL.
constexpr uint16_t kMoreKeyCapacity = 6;
constexpr uint16_t kMoreHotKeys = 4;

// Shows prompt 4 on stream and waits for one of its hot-keys or Enter: its
// second hot-key stops, its third goes on without pausing, anything else (Enter
// always) continues.
MoreAnswer morePrompt(terminal::OutputStream* stream);

// Shows prompt 7 on a stream of its own and waits for Enter, also when the
// prompt cannot be shown.
void pressEnterPrompt();

}  // namespace language
