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

// The prompts the node message plug-in shows (4, 7, 68, 69, 70, 234) that a
// language file lacks or has empty, as "4 (the more prompt of display files)".
std::vector<std::string> missingPluginPrompts(const std::filesystem::path& languageFile);

}  // namespace twlc
