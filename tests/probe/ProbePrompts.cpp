// Probe job 6: prompts and display files on either build. The second word of
// the main entry picks what runs. Inputs come from the environment: PROBE_PROMPTS
// (comma-separated prompt numbers), PROBE_FILE (a path, or a display file's
// name), PROBE_HOTKEYS (the display's hot-keys; unset: none). Each result is
// reported to the host as menu function 900 with the number as its text, so
// that nothing of the report reaches the caller's screen.
#include "display/TextFileDisplay.h"
#include "hostio/HostDirectory.h"
#include "language/PromptContext.h"
#include "language/ReadyPrompts.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "terminal/HostTerminalDriver.h"
#include "terminal/StandardHandlers.h"
#include "tests/probe/ProbePromptsCases.h"
#include "tests/probe/ProbeJobs.h"

namespace {

using namespace probe;

constexpr uint16_t kInputCapacity = 256;
constexpr char kListSeparators[] = ",";
constexpr char kNumberFormat[] = "%d";

void report(int16_t value) {
    char text[8];
    host::sprintf(text, kNumberFormat, value);
    host::menu_function(kReportFunction, text);
}

// The variable's value in out; false when it is not set.
bool probeInput(const char* name, char* out) {
    const host::HostPtr value = host::getenv(name);
    if (value.isNull()) return false;
    host::copyString(value, out, kInputCapacity);
    return true;
}

void showPrompts(int16_t waitForKey) {
    char numbers[kInputCapacity];
    if (!probeInput("PROBE_PROMPTS", numbers)) return;
    terminal::StandardChain chain;
    language::PromptContext context(&chain.stream);
    for (char* item = host::strtok(numbers, kListSeparators); item != nullptr;
         item = host::strtok(nullptr, kListSeparators)) {
        report(context.showPrompt(host::atoi(item), waitForKey));
    }
}

// The host driver, with menu function 901 called before each character written
// through the stream (step 7), so that a test tells those from bytes sent
// straight to the caller.
class MarkingDriver : public terminal::HostTerminalDriver {
public:
    TW_REGISTER_ARGS void putChar(char c) override {
        mark();
        TerminalDriver::putChar(c);
    }
    TW_REGISTER_ARGS void writeChars(const char* s, int16_t count) override {
        if (count > 0) mark();
        TerminalDriver::writeChars(s, count);
    }

private:
    static void mark() { host::menu_function(kMarkFunction, kNoText); }
    static constexpr int16_t kMarkFunction = 901;
    static constexpr char kNoText[] = "";
};

void showFile(int16_t step) {
    char path[kInputCapacity];
    char hotKeys[kInputCapacity];
    const bool named = probeInput("PROBE_FILE", path);
    char* keys = probeInput("PROBE_HOTKEYS", hotKeys) ? hotKeys : nullptr;
    terminal::StandardChain chain;
    if (step == kProbeTextFile) {
        report(display::showTextFile(named ? path : nullptr, keys, &chain.stream));
    } else if (step == kProbeMarkedTextFile) {
        MarkingDriver marking;
        chain.stream.setDriver(&marking);
        report(display::showTextFile(named ? path : nullptr, keys, &chain.stream));
        chain.stream.setDriver(nullptr);
    } else if (named) {
        report(display::showDisplayFile(path, keys, hostio::hostDirectory(hostio::kDisplayFileDirectory),
                                        &chain.stream));
    }
}

}  // namespace

void probePrompts(int16_t step, int16_t) {
    switch (step) {
        case kProbeShowPrompts: showPrompts(0); break;
        case kProbeShowPromptsWaiting: showPrompts(1); break;
        case kProbeMorePrompt: {
            terminal::StandardChain chain;
            report(language::morePrompt(&chain.stream));
            break;
        }
        case kProbePressEnter: language::pressEnterPrompt(); break;
        case kProbeTextFile:
        case kProbeDisplayFile:
        case kProbeMarkedTextFile: showFile(step); break;
        default: break;
    }
}
