// Showing one line of a node message: plain text goes straight to the caller
// one character at a time; the control characters act as ControlCodes.h says.
#pragma once

namespace job {

class PromptOutput;

// The line is the job's line buffer, NUL-terminated; the "|" that ends a command
// line is overwritten with NUL. A prompt code cut short by the end of the line
// shows nothing and takes the rest of the line with it.
void showNodeMessageLine(char* line, PromptOutput& output);

}  // namespace job
