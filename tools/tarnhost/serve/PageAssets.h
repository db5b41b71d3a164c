// The terminal page tarnhost serve --web serves, built into tarnhost (so that
// the server needs no network and no files beside it): the page, xterm.js and
// its style sheet, the page's script, the code page 437 table made from the
// host's own (toolbase/Cp437), the VGA font and the notice with the licences.
#pragma once
#include <string_view>

namespace tarn {

struct PageAsset {
    std::string_view path;          // as requested, "/" for the page
    std::string_view contentType;
    std::string_view bytes;
};

class PageAssets {
public:
    // The asset at exactly this path, or null: nothing else is served.
    static const PageAsset* find(std::string_view path);
};

}  // namespace tarn
