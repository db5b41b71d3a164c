// The plug-in runtime as the rest of the plug-in sees it.
#pragma once
#include <stdint.h>

// Abandons the run from any depth: the host sees the main entry return 0.
// Nothing on the abandoned stack is destroyed.
[[noreturn]] void pluginExit();

// The job the main entry runs, with the host's three words in order.
void runNodeMessageJob(int16_t a, int16_t b, int16_t c);
