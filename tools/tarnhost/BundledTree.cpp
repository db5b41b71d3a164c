#include "tools/tarnhost/BundledTree.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/session/Session.h"
#include "tools/tarnhost/BbsSettings.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSourceDirectoryKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
constexpr const char* kExampleTree = "examples/bbs";
constexpr const char* kLanguageDirectoryName = "LANG";

// The build directory: the image the session runs by default lies in its image/.
fs::path buildDirectory() { return PluginPaths::product().image.parent_path().parent_path(); }

std::optional<fs::path> sourceDirectoryOf(const fs::path& build) {
    std::ifstream cache(build / "CMakeCache.txt");
    std::string line;
    while (std::getline(cache, line)) {
        if (line.rfind(kSourceDirectoryKey, 0) == 0) return fs::path(line.substr(kSourceDirectoryKey.size()));
    }
    return std::nullopt;
}

bool sameDosName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool isTree(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p / BbsSettings::kFileName, ec);
}

}  // namespace

std::optional<fs::path> BundledTree::sourceTree() {
    const fs::path build = buildDirectory();
    if (std::optional<fs::path> source = sourceDirectoryOf(build)) {
        if (isTree(*source / kExampleTree)) return *source / kExampleTree;
    }
    // A build directory inside the source tree, as scripts/build.sh makes it.
    if (isTree(build.parent_path() / kExampleTree)) return build.parent_path() / kExampleTree;
    return std::nullopt;
}

fs::path BundledTree::builtLanguageDirectory() { return buildDirectory() / kExampleTree / kLanguageDirectoryName; }

TreeCopy::TreeCopy(const fs::path& tree, const std::optional<fs::path>& languageDirectory) {
    std::string pattern = (fs::temp_directory_path() / "tarnhost-bbs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory for a copy of " + tree.string());
    root_ = pattern;
    std::error_code ec;
    fs::copy(tree, root_, fs::copy_options::recursive, ec);
    if (!ec && languageDirectory) {
        // DOS names are case-blind: the example's language source folder (lang)
        // would be a second C:\LANG beside the built one.
        std::vector<fs::path> clashes;
        for (const fs::directory_entry& entry : fs::directory_iterator(root_, ec)) {
            if (sameDosName(entry.path().filename().string(), kLanguageDirectoryName)) clashes.push_back(entry.path());
        }
        for (const fs::path& clash : clashes) fs::remove_all(clash, ec);
        if (!ec) fs::create_directories(root_ / kLanguageDirectoryName, ec);
        if (!ec) {
            fs::copy(*languageDirectory, root_ / kLanguageDirectoryName,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
    }
    if (ec) {
        fs::remove_all(root_, ec);
        throw std::runtime_error("cannot copy " + tree.string() + " to a temporary directory: " + ec.message());
    }
}

TreeCopy::~TreeCopy() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

}  // namespace tarn
