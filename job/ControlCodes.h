// The control characters of a node message line, the prompts they lead to, and
// the job's two static words, which keep their values for as long as the image
// stays loaded and start afresh at every load.
#pragma once
#include <stdint.h>

namespace job {

enum ControlChar : char {
    kCtrlA = 0x01,      // dropped
    kLineFeed = 0x0A,   // line end: the follow-up prompt if due, then the LF
    kCtrlK = 0x0B,      // prompt code when "]" follows, else dropped
    kCtrlX = 0x18,      // command line up to the next "|"
};

constexpr char kPromptCodeMark = ']';
constexpr char kCommandLineEnd = '|';
// A prompt code is ^K ] c1 c2 c3; only c3, the selector, chooses the prompt:
// selector six shows prompt 69, selector seven prompt 68, any other nothing.
constexpr uint16_t kPromptCodeLength = 5;
constexpr uint16_t kPromptCodeSelector = 4;
constexpr char kSelectorSix = '6';
constexpr char kSelectorSeven = '7';
// A line is read with fgets into a buffer of this size: at most one less
// character a read, so a longer line arrives in pieces.
constexpr int16_t kLineReadSize = 255;

enum PromptNumber : int16_t {
    kSelectorSixPrompt = 69,
    kSelectorSevenPrompt = 68,
    kClosingPrompt = 70,
    kFollowUpPrompt = 234,
};

// Prompts are always shown waiting for one of their hot-keys.
constexpr int16_t kWaitForKey = 1;

enum CodeState : int16_t {
    CodeStateNone = 0,           // no prompt code has shown a prompt yet
    CodeStatePromptShown = 1,    // the follow-up prompt is due at the next line end
    CodeStateFollowUpShown = 2,  // the follow-up prompt has been shown; final
};

// 1 until a command line runs; nothing sets it back.
extern int16_t closingPromptOwed;
// A CodeState that only moves forward.
extern int16_t promptCodeState;

}  // namespace job
