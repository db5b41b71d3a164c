// Text from the sysop's files (file names, paths, settings values, prompt
// texts) as tarnhost and twlc print it in their messages: every byte that a
// terminal would act on rather than show is written as an escape, as the call
// log writes it ("\x1b", "\r", "\n", "\t"), so a name holding ESC ] 0 ; ... BEL
// or ESC [ 2 J shows as text and never sets a title or clears the screen.
// Printable ASCII (backslash included, so DOS paths read as they are) and
// well-formed UTF-8 stay as they are; C1 controls (U+0080 to U+009F), broken
// UTF-8 and the C0 controls and DEL are escaped byte by byte.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tarn {

enum class LineBreaks { Escape, Keep };

// text made safe to print; with LineBreaks::Keep a "\n" stays a line break
// (for a message of several lines, such as a command line's help).
std::string terminalSafe(std::string_view text, LineBreaks breaks = LineBreaks::Escape);
std::string terminalSafe(const std::filesystem::path& path);
inline std::string terminalSafe(const std::string& text, LineBreaks breaks = LineBreaks::Escape) {
    return terminalSafe(std::string_view(text), breaks);
}
inline std::string terminalSafe(const char* text, LineBreaks breaks = LineBreaks::Escape) {
    return terminalSafe(std::string_view(text), breaks);
}

}  // namespace tarn
