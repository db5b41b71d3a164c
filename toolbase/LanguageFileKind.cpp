#include "toolbase/LanguageFileKind.h"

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

}  // namespace

std::optional<std::string> notALanguageFile(std::string_view firstBytes, const std::string& name) {
    const std::string_view window = firstBytes.substr(0, kLanguageFileSniffLength);
    if (window.empty() || !isText(window)) return std::nullopt;
    if (window.find(kPromptTable) != std::string_view::npos)
        return "a language source (TOML), not a language file: build it with twlc build " + name;
    return "a text file, not a language file (.TWL), which starts with a binary header of 815 bytes";
}

}  // namespace tarn
