// Code page 437 against the C library's own converter, both ways.
#include <gtest/gtest.h>
#include <iconv.h>

#include "toolbase/Cp437.h"

namespace tarn {
namespace {

// The code point iconv gives for one CP437 byte.
char32_t iconvCodePoint(iconv_t cd, unsigned char byte) {
    char in = static_cast<char>(byte);
    char32_t out = 0;
    char* inp = &in;
    size_t inLeft = 1;
    char* outp = reinterpret_cast<char*>(&out);
    size_t outLeft = sizeof out;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return 0;
    return out;
}

TEST(Cp437, TheUpperHalfAgreesWithTheCLibrary) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;
        EXPECT_EQ(Cp437::toUnicode(static_cast<uint8_t>(b)), iconvCodePoint(cd, static_cast<unsigned char>(b))) << b;
    }
    iconv_close(cd);
}

TEST(Cp437, ControlsAsGlyphsOrPlain) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {{0x01, U'☺'}, {0x03, U'♥'}, {0x0D, U'♪'}, {0x10, U'►'}, {0x1B, U'←'}, {0x7F, U'⌂'}};
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437::toUnicode(c.byte), c.glyph) << int(c.byte);
        EXPECT_EQ(Cp437::toUnicode(c.byte, Cp437::Controls::Plain), char32_t{c.byte}) << int(c.byte);
    }
}

TEST(Cp437, EveryByteRoundTrips) {
    for (int b = 0; b < 0x100; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        for (auto controls : {Cp437::Controls::Glyphs, Cp437::Controls::Plain}) {
            if (b == 0 && controls == Cp437::Controls::Glyphs) continue;   // shown as a blank
            const auto back = Cp437::fromUnicode(Cp437::toUnicode(byte, controls));
            ASSERT_TRUE(back.has_value()) << b;
            EXPECT_EQ(*back, byte) << b;
        }
    }
    std::string all;
    for (int b = 1; b < 0x100; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Cp437::fromUtf8(Cp437::toUtf8(all)), all);
}

TEST(Cp437, Utf8TextBecomesPcBytes) {
    EXPECT_EQ(Cp437::fromUtf8("Grüße ╔═╗"), "Gr\x81\xe1" "e \xc9\xcd\xbb");
    EXPECT_EQ(Cp437::fromUtf8("€ \xff x"), "? ? x") << "no such character; invalid UTF-8";
    EXPECT_EQ(Cp437::fromUtf8("\xe2\x95"), "??") << "cut short";
}

}  // namespace
}  // namespace tarn
