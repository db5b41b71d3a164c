// The example BBS tree that comes with the sources (examples/bbs) and the
// language files the build compiles for it, and working copies of a tree for a
// run that must leave the original as it was.
#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "tools/tarnhost/ScratchDirectory.h"

namespace tarn {

class BundledTree {
public:
    // examples/bbs of the source tree this tarnhost was built from, found from
    // the build directory; nothing when it cannot be found.
    static std::optional<std::filesystem::path> sourceTree();
    // Where the build puts the example's compiled language files (its C:\LANG).
    static std::filesystem::path builtLanguageDirectory();
};

// A temporary copy of a BBS tree, removed when the object goes (or a signal ends tarnhost).
class TreeCopy {
public:
    // Copies tree (and, when given, the files of languageDirectory into its
    // LANG directory). Throws std::runtime_error when it cannot.
    TreeCopy(const std::filesystem::path& tree, const std::optional<std::filesystem::path>& languageDirectory);
    ~TreeCopy();
    TreeCopy(const TreeCopy&) = delete;
    TreeCopy& operator=(const TreeCopy&) = delete;

    const std::filesystem::path& root() const { return scratch_.root(); }
    // Entries of the tree that could not be copied (FIFOs, devices, sockets).
    const std::vector<std::filesystem::path>& leftOut() const { return leftOut_; }

private:
    ScratchDirectory scratch_;
    std::vector<std::filesystem::path> leftOut_;
};

}  // namespace tarn
