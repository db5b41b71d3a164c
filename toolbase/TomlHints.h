// Hints for the TOML mistakes a sysop makes most: a DOS path or a backslash
// colour code in a "double-quoted" string, where TOML reads the backslash as
// the start of an escape.
#pragma once
#include <string>
#include <string_view>

namespace tarn {

// The parser's message with the hint after it, when it is about an escape.
inline std::string withTomlEscapeHint(std::string_view description) {
    std::string message(description);
    if (message.find("escape sequence") != std::string::npos)
        message += " (in a \"double-quoted\" TOML string a backslash starts an escape: write the text in single "
                   "quotes, as 'C:\\MSGS' or '\\hY', or each backslash as \\\\)";
    return message;
}

}  // namespace tarn
