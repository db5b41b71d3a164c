// How tarnhost and twlc end on a command line CLI11 could not take: the help
// asked for, or what was wrong, printed with terminalSafe, since the message
// may quote an argument (a file name from the sysop's tree, say).
#pragma once
#include <CLI/CLI.hpp>

#include <iostream>
#include <sstream>

#include "host/core/TerminalSafe.h"

namespace tarn {

// Prints what app.exit(error) would and returns its exit code.
inline int exitOnCommandLine(const CLI::App& app, const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = app.exit(error, out, err);
    std::cout << terminalSafe(out.str(), LineBreaks::Keep);
    std::cerr << terminalSafe(err.str(), LineBreaks::Keep);
    return code;
}

}  // namespace tarn
