// Where an installed tarnhost finds what the build put beside it: cmake
// --install puts the programs in PREFIX/bin, the image, TWDOS and the example
// tree in PREFIX/share/nodemsg and the native plug-in in PREFIX/lib/nodemsg
// (cmake/Install.cmake). Found from the running program's own place, so the
// installed tools work from any directory, moved or with the build tree gone.
#pragma once
#include <filesystem>
#include <optional>

namespace tarn {

class InstalledPaths {
public:
    // PREFIX/share/nodemsg when the running program is PREFIX/bin/NAME and that
    // directory holds the image; nothing for a program run from the build tree.
    static std::optional<std::filesystem::path> dataDirectory();
    // PREFIX/lib/nodemsg, beside the data directory's prefix.
    static std::optional<std::filesystem::path> pluginDirectory();
};

}  // namespace tarn
