/*
 * Makes a uniquely named directory on construction and deletes it with its contents on
 * destruction, keeping it registered for signal cleanup in between.
 */
#include "tools/tarnhost/ScratchDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "toolbase/SignalCleanup.h"

namespace tarn {

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory (" + std::string(std::strerror(errno)) + ")");
    root_ = pattern;
    registerScratchDirectory(root_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Removed before it is unregistered, so a signal arriving during the removal still finds it on
    // the list.
    std::filesystem::remove_all(root_, ignored);
    unregisterScratchDirectory(root_);
}

}  // namespace tarn
