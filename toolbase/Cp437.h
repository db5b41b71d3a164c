// The PC's character set (code page 437) and Unicode, both ways, for the
// caller's screen, tarnhost and twlc.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

class Cp437 {
public:
    // How bytes 0x00-0x1F and 0x7F are shown: as the glyphs the PC's screen
    // draws for them (a screen picture), or as the control characters they are
    // (text for a terminal or a file).
    enum class Controls { Glyphs, Plain };

    static char32_t toUnicode(std::uint8_t byte, Controls controls = Controls::Glyphs);
    // The byte for a code point; both the glyph and the control form of the
    // control range map back to their byte. Nothing for a code point the PC
    // cannot show.
    static std::optional<std::uint8_t> fromUnicode(char32_t codePoint);

    static std::string toUtf8(std::string_view bytes, Controls controls = Controls::Glyphs);
    // Invalid UTF-8 and code points outside the code page become `replacement`.
    static std::string fromUtf8(std::string_view utf8, char replacement = '?');

    // Why UTF-8 text has no exact code page 437 form: the first character (from
    // 1) and its byte offset that do not fit, and the reason.
    struct Refusal {
        std::size_t character;
        std::size_t byteOffset;
        std::string reason;
        // For a character the PC draws for a control byte: that byte.
        std::optional<std::uint8_t> controlPicture;
    };
    // The bytes of UTF-8 text, one a character; a refusal for a byte that is
    // not UTF-8, a character the code page does not hold, or one the PC draws
    // for a control byte (the byte would act as the control, not show a glyph).
    static std::optional<Refusal> fromUtf8Exact(std::string_view utf8, std::string& bytes);

    static void appendUtf8(std::string& out, char32_t codePoint);
};

}  // namespace tarn
