#include "host/session/InstalledPaths.h"

#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

namespace {

// As cmake/Install.cmake lays them out below the prefix.
constexpr const char* kDataDirectory = "share/nodemsg";
constexpr const char* kPluginDirectory = "lib/nodemsg";
constexpr const char* kImageName = "NODEMSG.EXE";

std::optional<fs::path> installedPrefix() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const fs::path prefix = program.parent_path().parent_path();
    if (program.parent_path().filename() != "bin" || !fs::is_regular_file(prefix / kDataDirectory / kImageName, ec))
        return std::nullopt;
    return prefix;
}

}  // namespace

std::optional<fs::path> InstalledPaths::dataDirectory() {
    static const std::optional<fs::path> prefix = installedPrefix();
    if (!prefix) return std::nullopt;
    return *prefix / kDataDirectory;
}

std::optional<fs::path> InstalledPaths::pluginDirectory() {
    const std::optional<fs::path> data = dataDirectory();
    if (!data) return std::nullopt;
    return data->parent_path().parent_path() / kPluginDirectory;
}

}  // namespace tarn
