// A node message file's bytes appended as they are (tarnhost send --raw): a
// code page 437 or ANSI file made elsewhere. Only what the plug-in would
// misread is refused: a NUL, which ends the plug-in's line there, and a prompt
// code or command line that one of its line reads would cut in two.
#pragma once
#include <string>
#include <string_view>

namespace tarn {

class RawNodeMessage {
public:
    // The bytes, unchanged. Throws NodeMessageTextError naming the byte, its
    // offset, line and character, for what the plug-in would misread, and for
    // an empty file.
    static std::string check(std::string_view bytes);
};

}  // namespace tarn
