// A fresh private directory under the system's temporary directory (a drive
// C: for render, a copy of a tree for run --copy), removed when the object
// goes, and also when a signal ends tarnhost (see toolbase/SignalCleanup.h).
#pragma once
#include <filesystem>
#include <string>

namespace tarn {

class ScratchDirectory {
public:
    // prefix names the directory's use ("tarnhost-render"); throws
    // std::runtime_error when no directory can be made.
    explicit ScratchDirectory(const std::string& prefix);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace tarn
