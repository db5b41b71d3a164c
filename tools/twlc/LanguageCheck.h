// Finds what would make the plug-in show the wrong prompt, or none, from a
// language file and the index beside it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace twlc {

struct Finding {
    bool problem;          // false: worth knowing, but every prompt is found right
    std::string message;
};

std::vector<Finding> checkLanguageFile(const std::filesystem::path& languageFile);

}  // namespace twlc
