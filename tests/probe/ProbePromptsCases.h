// The prompt probe's cases (tests/probe/ProbePrompts.cpp), picked by the second word
// of the main entry; the third is the case's argument. The tests that drive it
// take the numbers from here.
#pragma once
#include <stdint.h>

namespace probe {

enum PromptProbe : int16_t {
    kProbeShowPrompts = 1,       // showPrompt of each of PROBE_PROMPTS, not waiting
    kProbeShowPromptsWaiting = 2, // the same, waiting for a hot-key
    kProbeMorePrompt = 3,        // morePrompt
    kProbePressEnter = 4,        // pressEnterPrompt
    kProbeTextFile = 5,          // showTextFile of PROBE_FILE with PROBE_HOTKEYS
    kProbeDisplayFile = 6,       // showDisplayFile of PROBE_FILE in host directory 3
    kProbeMarkedTextFile = 7,    // showTextFile as 5, the stream's writes marked
};

// The menu function the probe reports a number with: menu_function(900, "N").
constexpr int16_t kReportFunction = 900;

}  // namespace probe
