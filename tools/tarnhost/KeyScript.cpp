/*
 * Splits the text into plain runs and escapes, in order. parse() holds back plain characters until
 * an escape or the end, then pushText() converts the whole run from UTF-8, so a multibyte
 * character is never split.
 */
#include "tools/tarnhost/KeyScript.h"

#include <cctype>
#include <string>

#include "toolbase/Cp437.h"

namespace tarn {

namespace {

constexpr char kEscapeMark = '\\';

struct NamedEscape {
    char letter;
    std::uint16_t key;
};
constexpr NamedEscape kNamedEscapes[] = {
    {'r', 0x0D},
    {'n', 0x0D},
    {'e', 0x1B},
    {'t', 0x09},
    {'b', 0x08},
    {'\\', '\\'},
};

constexpr std::size_t kHexDigits = 2;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// '\0' marks a character without a code page 437 byte, so a literal NUL in plain text is refused
// too; \x00 does not pass through here. The cast to uint8_t keeps bytes from 128 up from turning
// negative.
void pushText(std::vector<KeyPress>& keys, std::string_view utf8) {
    if (utf8.empty()) return;
    const std::string bytes = Cp437::fromUtf8(utf8, '\0');
    for (char c : bytes) {
        if (c == '\0') throw KeyScriptError("--keys: \"" + std::string(utf8) + "\" holds a character the PC cannot type");
        keys.push_back(KeyPress{static_cast<std::uint8_t>(c), 0});
    }
}

}  // namespace

std::vector<KeyPress> KeyScript::parse(std::string_view text) {
    std::vector<KeyPress> keys;
    std::size_t plainStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kEscapeMark) {
            ++i;
            continue;
        }
        pushText(keys, text.substr(plainStart, i - plainStart));
        if (i + 1 >= text.size()) throw KeyScriptError("--keys: a backslash at the end (write \\\\ for one)");
        const char letter = text[i + 1];
        if (letter == 'x') {
            int value = 0;
            for (std::size_t d = 0; d < kHexDigits; ++d) {
                // Running off the end counts as a bad digit, so "\x1" is refused. For "\x1b" value
                // goes 0, 1, then 1 * 16 + 11 = 27; a third hex digit would be plain text.
                const int digit = i + 2 + d < text.size() ? hexValue(text[i + 2 + d]) : -1;
                if (digit < 0) throw KeyScriptError("--keys: \\x takes two hex digits, as in \\x1b");
                value = value * 16 + digit;
            }
            keys.push_back(KeyPress{static_cast<std::uint16_t>(value), 0});
            i += 2 + kHexDigits;
        } else {
            const NamedEscape* match = nullptr;
            for (const NamedEscape& e : kNamedEscapes) {
                if (e.letter == letter) match = &e;
            }
            if (match == nullptr) {
                throw KeyScriptError(std::string("--keys: unknown escape \\") + letter +
                                     " (\\r \\n \\e \\t \\b \\\\ \\xNN)");
            }
            keys.push_back(KeyPress{match->key, 0});
            i += 2;
        }
        // The next plain run starts after the escape, so its characters are not typed again.
        plainStart = i;
    }
    pushText(keys, text.substr(plainStart));
    return keys;
}

}  // namespace tarn
