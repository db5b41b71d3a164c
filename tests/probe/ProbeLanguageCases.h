// The language probe's cases (tests/probe/ProbeLanguage.cpp), picked by the second word
// of the main entry; the third is the case's argument. The tests that drive it
// take the numbers from here.
#pragma once
#include <stdint.h>

namespace probe {

enum LanguageProbe : int16_t {
    kProbeContext = 1,      // construction: status, index decision, paths
    kProbeNullStream = 2,   // construction without a stream, then a load of the number
    kProbeLoadList = 3,     // loadPrompt of each number of PROBE_PROMPTS
    kProbeLoadRange = 4,    // loadPrompt of 1 to the number
    kProbeLoadTwice = 5,    // the same prompt loaded and asked for twice
    kProbeNotLoaded = 6,    // text and hot-keys asked for before and after a load
    kProbeLocate = 7,       // locatePrompt alone, and the record header it is at
    kProbeNoStreamList = 8, // kProbeLoadList without a stream: only the language allocations
    kProbeLoadEach = 9,     // prompts from the first of PROBE_PROMPTS (1 without it) to the number,
                            // each loaded by a context of its own
};


}  // namespace probe
