#include "job/NodeMessageLine.h"

#include "job/CommandLine.h"
#include "job/ControlCodes.h"
#include "job/PromptOutput.h"
#include "runtime/HostServices.h"

namespace job {

namespace {

// The line's NUL when it comes before the last of the prompt code's five
// characters at p, else null.
char* promptCodeCut(char* p) {
    for (uint16_t i = 1; i < kPromptCodeLength; ++i) {
        if (p[i] == 0) return p + i;
    }
    return nullptr;
}

// ^K at p: returns where the line goes on.
char* promptCode(char* p, PromptOutput& output) {
    if (p[1] != kPromptCodeMark) return p + 1;
    if (char* end = promptCodeCut(p)) return end;
    char selector = p[kPromptCodeSelector];
    if (selector == kSelectorSix || selector == kSelectorSeven) {
        output.showPrompt(selector == kSelectorSix ? kSelectorSixPrompt : kSelectorSevenPrompt, kWaitForKey);
        if (promptCodeState == CodeStateNone) promptCodeState = CodeStatePromptShown;
    }
    return p + kPromptCodeLength;
}

// LF at p: the follow-up prompt is due once, at the first line end after a
// prompt code showed its prompt.
char* lineEnd(char* p, PromptOutput& output) {
    if (promptCodeState == CodeStatePromptShown) {
        promptCodeState = CodeStateFollowUpShown;
        output.showPrompt(kFollowUpPrompt, kWaitForKey);
    }
    host::putc_user(kLineFeed);
    return p + 1;
}

// ^X at p: a command line when a "|" follows on the line, else shown as text.
char* commandLine(char* p) {
    char* end = host::strchr(p, kCommandLineEnd);
    if (end == nullptr) {
        host::putc_user(*p);
        return p + 1;
    }
    *end = 0;
    runCommandLine(p + 1);
    return end + 1;
}

}  // namespace

void showNodeMessageLine(char* line, PromptOutput& output) {
    char* p = line;
    while (*p != 0) {
        switch (*p) {
            case kCtrlK: p = promptCode(p, output); break;
            case kCtrlA: p = p + 1; break;
            case kLineFeed: p = lineEnd(p, output); break;
            case kCtrlX: p = commandLine(p); break;
            default: host::putc_user(*p); p = p + 1; break;
        }
    }
}

}  // namespace job
