// Command lines of a node message: handed to the host's menu function 7.
#pragma once
#include <stdint.h>

namespace job {

constexpr int16_t kMenuRunCommand = 7;
// The line buffer holds at most 254 characters, so a command line has at most
// 252 and its translation, as long as the text, always fits with its NUL.
constexpr uint16_t kCommandCapacity = 256;

// Rewrites the macros *M and *N (either case) to "*X" and "*#", hands the line
// to menu function 7 and clears closingPromptOwed.
void runCommandLine(const char* text);

}  // namespace job
