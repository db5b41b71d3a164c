// libansilove, loaded when the first picture is drawn rather than when the
// program starts: it brings in libgd and some forty image codecs with it, which
// a run, a serve session or --version would otherwise load for nothing.
#pragma once
#include <string>

struct ansilove_ctx;
struct ansilove_options;

namespace tarn {

class AnsiloveLibrary {
public:
    // The library, loaded on the first call; nullptr when it cannot be, with
    // why (the loader's message).
    static const AnsiloveLibrary* get(std::string& why);

    int (*init)(ansilove_ctx*, ansilove_options*) = nullptr;
    int (*binary)(ansilove_ctx*, ansilove_options*) = nullptr;
    char* (*error)(ansilove_ctx*) = nullptr;
    int (*clean)(ansilove_ctx*) = nullptr;
};

}  // namespace tarn
