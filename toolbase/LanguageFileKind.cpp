#include "toolbase/LanguageFileKind.h"

#include <cctype>
#include <cstdint>

namespace tarn {

namespace {

// Control bytes that text (a TOML source, an ANSI or DOS text file) holds.
constexpr char kTextControls[] = {'\t', '\n', '\r', '\f', 0x1A /* DOS end of file */, 0x1B /* ESC */};
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::string_view kPromptTable = "[[prompt]]";

bool isText(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<std::uint8_t>(c) >= kFirstPrintable) continue;
        bool allowed = false;
        for (char control : kTextControls) allowed = allowed || c == control;
        if (!allowed) return false;
    }
    return true;
}

// A command that builds the language file from the source: one named as a
// source is built beside itself, one saved as the language file is renamed
// first (twlc never writes over its input).
std::string buildAdvice(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".toml") return "build it with twlc build " + name + " -o " + stem + ".TWL";
    return "rename it to " + stem + ".toml and build it with twlc build " + stem + ".toml -o " + name;
}

}  // namespace

std::optional<std::string> notALanguageFile(std::string_view firstBytes, const std::string& name) {
    const std::string_view window = firstBytes.substr(0, kLanguageFileSniffLength);
    if (window.empty() || !isText(window)) return std::nullopt;
    if (window.find(kPromptTable) != std::string_view::npos)
        return "a language source (TOML), not a language file: " + buildAdvice(name);
    return "a text file, not a language file (.TWL), which starts with a binary header of 815 bytes";
}

}  // namespace tarn
