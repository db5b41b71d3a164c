#include "tools/tarnhost/InputFile.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "host/core/RegularFile.h"
#include "tools/tarnhost/ExitCodes.h"

namespace tarn {

std::string readInputFile(std::string_view command, const std::filesystem::path& path) {
    FileContents file = readRegularFile(path, kLargestInputFile);
    if (file.problem != FileProblem::None) {
        std::cerr << "tarnhost " << command << ": " << file.message << "\n";
        throw CLI::RuntimeError(kExitBadInput);
    }
    return std::move(file.bytes);
}

}  // namespace tarn
