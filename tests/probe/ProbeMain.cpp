#include "runtime/Runtime.h"
#include "tests/probe/ProbeJobs.h"

void runNodeMessageJob(int16_t a, int16_t b, int16_t c) {
    void (*job)(int16_t, int16_t) = nullptr;
    switch (a) {
        case kProbeRuntime: job = probeRuntime; break;
        case kProbeRender: job = probeRender; break;
        case kProbeLanguage: job = probeLanguage; break;
        case kProbeDosutil: job = probeDosutil; break;
        case kProbeHost: job = probeHost; break;
        case kProbePrompts: job = probePrompts; break;
        default: break;
    }
    if (job != nullptr) job(b, c);
}
