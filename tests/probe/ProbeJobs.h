// The probe plug-in: the product's runtime and subsystems with a test job in place
// of the node message job. The main entry's first word picks the probe job; the
// other two are its arguments.
#pragma once
#include <stdint.h>

enum ProbeJob : int16_t {
    kProbeRuntime = 1,    // gate shapes, pluginExit from depth, pure virtual, heap
    kProbeRender = 2,     // a file through the job's output chain
    kProbeLanguage = 3,   // prompt lookups
    kProbeHostio = 4,    // file and path helpers
    kProbeHost = 5,       // the host's services and its answers to bad calls
    kProbePrompts = 6,    // prompts, the ready-made questions and display files
};

// Each probe job lives in its own file.
void probeRuntime(int16_t b, int16_t c);
void probeRender(int16_t b, int16_t c);
void probeLanguage(int16_t b, int16_t c);
void probeHostio(int16_t b, int16_t c);
void probeHost(int16_t b, int16_t c);
void probePrompts(int16_t b, int16_t c);
