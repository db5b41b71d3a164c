/*
 * Reads a whole input file within the size limit, or prints the reason and throws
 * CLI::RuntimeError carrying the exit code, so callers get only complete contents.
 */
#include "tools/tarnhost/InputFile.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "toolbase/RegularFile.h"
#include "toolbase/TerminalSafe.h"
#include "tools/tarnhost/ExitCodes.h"

namespace tarn {

std::string readInputFile(std::string_view command, const std::filesystem::path& path) {
    FileContents file = readRegularFile(path, kLargestInputFile);
    if (file.problem != FileProblem::None) {
        std::cerr << command << ": " << terminalSafe(file.message) << "\n";
        throw CLI::RuntimeError(kExitBadInput);
    }
    // The move is needed: returning a member of a local would otherwise copy the bytes.
    return std::move(file.bytes);
}

}  // namespace tarn
