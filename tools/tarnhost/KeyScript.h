// The keys a caller types during `tarnhost run --keys`, written as text: each
// character is one key, with a few escapes for the keys that have no glyph.
//   \r or \n  Enter (13)        \e  Escape (27)       \t  Tab (9)
//   \b        Backspace (8)     \\  a backslash       \xNN  the byte NN (hex)
// Text beyond ASCII is taken as UTF-8 and typed as its code page 437 byte.
#pragma once
#include <stdexcept>
#include <string_view>
#include <vector>

#include "host/session/Session.h"

namespace tarn {

class KeyScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KeyScript {
public:
    // Every key is pressed as soon as the plug-in looks for one. Throws
    // KeyScriptError for an unknown escape or a character the PC cannot type.
    static std::vector<KeyPress> parse(std::string_view text);
};

}  // namespace tarn
