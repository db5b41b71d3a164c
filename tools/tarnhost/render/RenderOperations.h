// tarnhost render --ops: the screen operations that a file's bytes make through
// the node message job's output chain, on the native build in this process.
#pragma once
#include <string>
#include <vector>

namespace tarn {

struct OperationTrace {
    // One line per TerminalDriver operation that the stream and the handlers
    // made, in order ("putChar 65", "writeChars 2 1b78", "gotoXY 20 10", ...).
    std::vector<std::string> operations;
    // "state column=... row=... foreground=... background=... lineCount=...
    // savedColumn=... savedRow=...", the screen state afterwards.
    std::string state;
    std::string failure;   // a host fault that ended the run; then state is empty
};

// Handlers made ANSI, AVATAR, backslash and registered AVATAR, ANSI, backslash;
// destroyed before the stream, so that a code cut off at the end is written.
OperationTrace traceOperations(const std::string& bytes);

}  // namespace tarn
