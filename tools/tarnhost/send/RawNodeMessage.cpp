#include "tools/tarnhost/send/RawNodeMessage.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "job/ControlCodes.h"
#include "tools/tarnhost/send/NodeMessageText.h"

namespace tarn {

namespace {

using job::kLineFeed;
constexpr char kCarriageReturn = '\r';
constexpr char kNul = 0;
// The plug-in reads a line with fgets in text mode: at most one character less
// than its read size a read, a CR LF arriving as one LF.
constexpr std::size_t kLineReadCharacters = job::kLineReadSize - 1;

std::string where(std::string_view bytes, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (bytes[i] == kLineFeed) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<std::uint8_t>(bytes[offset]));
    return "byte " + std::string(hex) + " at offset " + std::to_string(offset) + " (line " + std::to_string(line) +
           ", character " + std::to_string(column) + ")";
}

}  // namespace

std::string RawNodeMessage::check(std::string_view bytes) {
    if (bytes.empty()) throw NodeMessageTextError("the file is empty: there is nothing to send");
    std::vector<std::size_t> readOf(bytes.size());
    std::size_t read = 0, taken = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == kNul)
            throw NodeMessageTextError(where(bytes, i) + ": a NUL, where the plug-in's line would end and the rest of "
                                       "the line be lost");
        readOf[i] = read;
        if (bytes[i] == kCarriageReturn && i + 1 < bytes.size() && bytes[i + 1] == kLineFeed) continue;
        ++taken;
        if (bytes[i] == kLineFeed || taken == kLineReadCharacters) {
            ++read;
            taken = 0;
        }
    }
    // Each code whole in one read: a prompt code's five bytes, a command line up
    // to the '|' that ends it on its line (one without is shown as text).
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::size_t last = i;
        if (bytes[i] == job::kCtrlK && i + 1 < bytes.size() && bytes[i + 1] == job::kPromptCodeMark) {
            last = std::min<std::size_t>(i + job::kPromptCodeLength, bytes.size()) - 1;
        } else if (bytes[i] == job::kCtrlX) {
            const std::size_t end = bytes.find_first_of(std::string{job::kCommandLineEnd, kLineFeed}, i + 1);
            if (end != std::string_view::npos && bytes[end] == job::kCommandLineEnd) last = end;
        }
        if (readOf[i] != readOf[last])
            throw NodeMessageTextError(where(bytes, i) + " starts a " +
                                       (bytes[i] == job::kCtrlK ? "prompt code" : "command line") +
                                       " that the plug-in's reads of " + std::to_string(kLineReadCharacters) +
                                       " characters cut in two; start a new line before it");
    }
    return std::string(bytes);
}

}  // namespace tarn
