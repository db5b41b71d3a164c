#include "host/picture/AnsiloveLibrary.h"

#include <dlfcn.h>

#include <ansilove.h>

namespace tarn {

namespace {

// The library's soname, from the build (host/picture/CMakeLists.txt).
constexpr const char* kSoname = TARN_ANSILOVE_SONAME;

template <typename Function>
bool bind(void* handle, const char* name, Function& function, std::string& why) {
    void* found = ::dlsym(handle, name);
    if (found == nullptr) {
        why = std::string(kSoname) + " has no " + name;
        return false;
    }
    function = reinterpret_cast<Function>(found);
    return true;
}

struct Loaded {
    AnsiloveLibrary library;
    std::string why;   // empty when loaded
};

Loaded load() {
    Loaded loaded;
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = ::dlerror();
        loaded.why = std::string("cannot load ") + kSoname + " (" + (message ? message : "no reason given") + ")";
        return loaded;
    }
    // Kept loaded for the process's life: pictures may be drawn again.
    AnsiloveLibrary& l = loaded.library;
    bind(handle, "ansilove_init", l.init, loaded.why) && bind(handle, "ansilove_binary", l.binary, loaded.why) &&
        bind(handle, "ansilove_error", l.error, loaded.why) && bind(handle, "ansilove_clean", l.clean, loaded.why);
    return loaded;
}

}  // namespace

const AnsiloveLibrary* AnsiloveLibrary::get(std::string& why) {
    static const Loaded loaded = load();
    why = loaded.why;
    return loaded.why.empty() ? &loaded.library : nullptr;
}

}  // namespace tarn
