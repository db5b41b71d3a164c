// The node message job's steps, with the prompt output it is given.
#pragma once

namespace job {

class PromptOutput;

// Finds and opens this node's message file; when that works, clears the caller's
// screen, shows the file line by line, deletes it, shows the closing prompt if
// it is owed, pushes Enter into the keyboard buffer and tears the prompt output
// down. Without a file nothing at all happens. A read that fails before the
// end of the file ends the showing there and leaves the file in place; so does
// a file that another node changed meanwhile: read again before the deletion,
// it does not give the check value of every byte shown.
void deliverNodeMessage(PromptOutput& output);

}  // namespace job
