#include "tools/tarnhost/BundledTree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/session/InstalledPaths.h"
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
    // Installed: the example beside the image, its language files built in it.
    if (const std::optional<fs::path> data = InstalledPaths::dataDirectory()) {
        if (isTree(*data / kExampleTree)) return *data / kExampleTree;
        return std::nullopt;
    }
    const fs::path build = buildDirectory();
    if (std::optional<fs::path> source = sourceDirectoryOf(build)) {
        if (isTree(*source / kExampleTree)) return *source / kExampleTree;
    }
    // A build directory inside the source tree, as scripts/build.sh makes it.
    if (isTree(build.parent_path() / kExampleTree)) return build.parent_path() / kExampleTree;
    return std::nullopt;
}

fs::path BundledTree::builtLanguageDirectory() {
    if (const std::optional<fs::path> data = InstalledPaths::dataDirectory())
        return *data / kExampleTree / kLanguageDirectoryName;
    return buildDirectory() / kExampleTree / kLanguageDirectoryName;
}

namespace {

// Gives target the times of source, to the nanosecond, and a file's mode
// (the read-only attribute): a copy of a tree must judge a language file's
// index stale or fresh, and a file read-only, as the tree itself does.
void copyTimesAndMode(const fs::path& source, const fs::path& target, std::error_code& ec) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        ec.assign(errno, std::generic_category());
        return;
    }
    if (S_ISREG(st.st_mode) && ::chmod(target.c_str(), st.st_mode & 07777) != 0) {
        ec.assign(errno, std::generic_category());
        return;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ec.assign(errno, std::generic_category());
}

// Copies the tree entry by entry without following links: a link is copied as
// the link it is (the DOS drive decides what it leads to), and what cannot be
// copied at all (a FIFO, a device, a socket) is left out, as the DOS drive
// treats it as absent anyway. On failure ec and failed say what and where.
void copyTree(const fs::path& from, const fs::path& into, std::vector<fs::path>& leftOut, std::error_code& ec,
              fs::path& failed) {
    for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path source = it->path();
        const fs::path target = into / source.filename();
        const fs::file_status status = fs::symlink_status(source, ec);
        if (ec) break;
        switch (status.type()) {
            case fs::file_type::directory:
                if (fs::create_directory(target, ec); !ec) copyTree(source, target, leftOut, ec, failed);
                break;
            case fs::file_type::regular: fs::copy_file(source, target, ec); break;
            case fs::file_type::symlink: fs::copy_symlink(source, target, ec); break;
            default: leftOut.push_back(source); continue;
        }
        // A directory's time after its entries, which change it.
        if (!ec) copyTimesAndMode(source, target, ec);
        if (ec && failed.empty()) failed = source;
    }
    if (ec && failed.empty()) failed = from;
}

}  // namespace

TreeCopy::TreeCopy(const fs::path& tree, const std::optional<fs::path>& languageDirectory)
    : scratch_("tarnhost-bbs") {
    const fs::path& copyRoot = scratch_.root();
    std::error_code ec;
    fs::path failed;
    copyTree(tree, copyRoot, leftOut_, ec, failed);
    if (ec) {
        throw std::runtime_error("cannot copy " + failed.string() + " to a temporary directory: " + ec.message());
    }
    if (languageDirectory) {
        // DOS names are case-blind: the example's language source folder (lang)
        // would be a second C:\LANG beside the built one.
        std::vector<fs::path> clashes;
        for (const fs::directory_entry& entry : fs::directory_iterator(copyRoot, ec)) {
            if (sameDosName(entry.path().filename().string(), kLanguageDirectoryName)) clashes.push_back(entry.path());
        }
        for (const fs::path& clash : clashes) fs::remove_all(clash, ec);
        if (!ec) fs::create_directories(copyRoot / kLanguageDirectoryName, ec);
        if (!ec) {
            std::vector<fs::path> languageLeftOut;
            copyTree(*languageDirectory, copyRoot / kLanguageDirectoryName, languageLeftOut, ec, failed);
        }
    }
    if (ec) {
        throw std::runtime_error("cannot copy " + tree.string() + " to a temporary directory: " + ec.message());
    }
}

TreeCopy::~TreeCopy() = default;

}  // namespace tarn
