/*
 * Routes a job to the probe its first word names and hands that probe the other two words
 * unchanged; an unknown first word does nothing.
 */
#include "runtime/Runtime.h"
#include "tests/probe/ProbeJobs.h"

void runNodeMessageJob(int16_t a, int16_t b, int16_t c) {
    switch (a) {
        case kProbeRuntime: probeRuntime(b, c); break;
        case kProbeRender: probeRender(b, c); break;
        case kProbeLanguage: probeLanguage(b, c); break;
        case kProbeHostio: probeHostio(b, c); break;
        case kProbeHost: probeHost(b, c); break;
        case kProbePrompts: probePrompts(b, c); break;
        default: break;
    }
}
