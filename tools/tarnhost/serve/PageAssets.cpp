#include "tools/tarnhost/serve/PageAssets.h"

#include <array>
#include <string>

#include "toolbase/Cp437.h"

// The page's files, put into tarnhost by PageFiles.S (made by the build).
#define TARN_PAGE_FILE(name) extern "C" const char tarn_page_##name[], tarn_page_##name##_end[];
TARN_PAGE_FILE(index)
TARN_PAGE_FILE(page_js)
TARN_PAGE_FILE(page_css)
TARN_PAGE_FILE(xterm_js)
TARN_PAGE_FILE(xterm_css)
TARN_PAGE_FILE(font)
TARN_PAGE_FILE(notice)
#undef TARN_PAGE_FILE

namespace tarn {

namespace {

std::string_view between(const char* start, const char* end) {
    return {start, static_cast<std::size_t>(end - start)};
}

// The glyph of every byte, as the host's screen model draws it: one table for
// the page and the host, so that they never differ.
std::string cp437Script() {
    std::string script = "\"use strict\";\n// The glyph of each code page 437 byte, from tarnhost's own table.\nconst CP437 = [";
    for (int b = 0; b < 256; ++b) {
        const char32_t c = Cp437::toUnicode(static_cast<std::uint8_t>(b), Cp437::Controls::Glyphs);
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\"\\u{%x}\"", static_cast<unsigned>(c));
        script += escaped;
        script += b % 16 == 15 ? (b == 255 ? "" : ",\n") : ",";
    }
    script += "];\n";
    return script;
}

}  // namespace

const PageAsset* PageAssets::find(std::string_view path) {
    static const std::string cp437 = cp437Script();
    static const std::array<PageAsset, 8> assets{{
        {"/", "text/html; charset=utf-8", between(tarn_page_index, tarn_page_index_end)},
        {"/page.js", "text/javascript; charset=utf-8", between(tarn_page_page_js, tarn_page_page_js_end)},
        {"/page.css", "text/css; charset=utf-8", between(tarn_page_page_css, tarn_page_page_css_end)},
        {"/xterm.js", "text/javascript; charset=utf-8", between(tarn_page_xterm_js, tarn_page_xterm_js_end)},
        {"/xterm.css", "text/css; charset=utf-8", between(tarn_page_xterm_css, tarn_page_xterm_css_end)},
        {"/cp437.js", "text/javascript; charset=utf-8", cp437},
        {"/Px_IBM_VGA8.ttf", "font/ttf", between(tarn_page_font, tarn_page_font_end)},
        {"/NOTICE.txt", "text/plain; charset=utf-8", between(tarn_page_notice, tarn_page_notice_end)},
    }};
    for (const PageAsset& a : assets)
        if (a.path == path) return &a;
    return nullptr;
}

}  // namespace tarn
