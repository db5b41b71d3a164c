#include "language/ReadyPrompts.h"

#include "language/PromptContext.h"
#include "runtime/HostServices.h"
#include "terminal/StandardHandlers.h"

namespace language {

namespace {

constexpr char kEnter[] = "\r";
constexpr char kCommandMark[] = "@p";
constexpr char kMoreQuestion[] = "more (%c/%c/%c)? ";
enum MoreKey : uint16_t {
    kStopKey = 1,      // the second hot-key
    kNonStopKey = 2,   // the third
};

}  // namespace

MoreAnswer morePrompt(terminal::OutputStream* stream) {
    char keys[kMoreKeyCapacity] = {};
    uint16_t hotKeyCount = 0;
    int16_t key = 0;
    {
        PromptContext context(stream);
        if (context.status() == 0) context.showPrompt(kMorePrompt, 0);
        // Missing prompt or hot-keys leave the buffer empty; more than four
        // hot-keys are cut to four, so that Enter and the NUL always fit.
        const char* hotKeys = context.promptHotKeys(kMorePrompt);
        if (hotKeys != nullptr) {
            while (hotKeyCount <= kMoreHotKeys && hotKeys[hotKeyCount] != 0) ++hotKeyCount;
            if (hotKeyCount <= kMoreHotKeys) {
                host::strcpy(keys, hotKeys);
            } else {
                hotKeyCount = kMoreHotKeys;
                host::memcpy(keys, hotKeys, kMoreHotKeys);
            }
        }
        const char* text = context.promptText(kMorePrompt);
        if (text != nullptr && host::strstr(text, kCommandMark) != nullptr)
            host::printf_user(kMoreQuestion, keys[0], keys[1], keys[2]);
        host::strcat(keys, kEnter);
        host::strupr(keys);
        key = host::toupper(host::wait_key_in(keys));
    }
    // Only real hot-keys answer stop or non-stop; the added Enter always
    // continues. Stop is tested first, so a key that is both means stop.
    if (hotKeyCount > kStopKey && key == static_cast<uint8_t>(keys[kStopKey])) return MoreStop;
    if (hotKeyCount > kNonStopKey && key == static_cast<uint8_t>(keys[kNonStopKey])) return MoreNonStop;
    return MoreContinue;
}

void pressEnterPrompt() {
    terminal::StandardChain chain;
    PromptContext context(&chain.stream);
    if (context.status() == 0) context.showPrompt(kPressEnterPrompt, 0);
    host::wait_key_in(kEnter);
}

}  // namespace language
