/*
 * Copies a command line into a local buffer, swapping macro letters on the way, and passes the
 * copy to the host; the text itself stays unchanged.
 */
#include "job/CommandLine.h"

#include "job/ControlCodes.h"
#include "runtime/HostServices.h"

namespace job {

namespace {

constexpr char kMacroMark = '*';

struct Macro {
    char letter;        // after the asterisk, upper-cased
    char replacement;   // after the asterisk in the host's form
};

constexpr Macro kMacros[] = {
    {'M', 'X'},
    {'N', '#'},
};

const Macro* macroFor(int16_t letter) {
    for (const Macro& macro : kMacros) {
        if (macro.letter == letter) return &macro;
    }
    return nullptr;
}

}  // namespace

void runCommandLine(const char* text) {
    char command[kCommandCapacity];
    uint16_t n = 0;
    const char* p = text;
    while (*p != 0) {
        if (*p != kMacroMark) {
            command[n++] = *p++;
            continue;
        }
        // After a final asterisk p[1] is the NUL, which matches no macro, so the asterisk is
        // copied alone and the loop ends.
        const Macro* macro = macroFor(host::toupper(static_cast<uint8_t>(p[1])));
        command[n++] = kMacroMark;
        if (macro != nullptr) {
            command[n++] = macro->replacement;
            p += 2;
        } else {
            // The next character is examined afresh, so "**M" becomes "**X".
            p += 1;
        }
    }
    command[n] = 0;
    host::menu_function(kMenuRunCommand, command);
    closingPromptOwed = 0;
}

}  // namespace job
