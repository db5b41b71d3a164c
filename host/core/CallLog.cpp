#include "host/core/CallLog.h"

#include <cstdio>

namespace tarn {

namespace {

constexpr char kQuote = '"';
constexpr char kApostrophe = '\'';
constexpr char kBackslash = '\\';
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastPrintable = 0x7E;

void escape(std::string& out, std::uint8_t c, char quoteChar) {
    switch (c) {
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (c == kBackslash || c == static_cast<std::uint8_t>(quoteChar)) {
        out += kBackslash;
        out += static_cast<char>(c);
    } else if (c >= kFirstPrintable && c <= kLastPrintable) {
        out += static_cast<char>(c);
    } else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
}

}  // namespace

std::vector<std::string> CallLog::since(std::size_t mark) const {
    if (mark >= lines_.size()) return {};
    return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(mark), lines_.end());
}

bool CallLog::isHeapCall(std::string_view line) { return line.substr(0, kHeapMark.size()) == kHeapMark; }

std::vector<std::string> CallLog::withoutHeapCalls(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!isHeapCall(line)) kept.push_back(line);
    return kept;
}

std::string CallLog::quote(std::string_view bytes) {
    std::string out(1, kQuote);
    for (char c : bytes) escape(out, static_cast<std::uint8_t>(c), kQuote);
    out += kQuote;
    return out;
}

std::string CallLog::quoteChar(std::uint8_t c) {
    std::string out(1, kApostrophe);
    escape(out, c, kApostrophe);
    out += kApostrophe;
    return out;
}

std::string CallLog::hexWord(std::uint16_t value) {
    char text[7];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string CallLog::hexByte(std::uint8_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

}  // namespace tarn
