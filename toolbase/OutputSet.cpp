/*
 * Stages each output beside its destination and moves it in with a rename, so the old file stays
 * until the new one is complete. add writes a temporary and lists it in pending_, commit takes
 * entries off the front as it renames them, and the destructor removes what is still listed.
 * notOlderThan has to run before commit, because it finds files only while they are pending.
 */
#include "toolbase/OutputSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

namespace {

std::string errorText(int error) { return std::strerror(error); }

}  // namespace

OutputSet::~OutputSet() {
    for (const Pending& p : pending_) {
        std::error_code ignored;
        fs::remove(p.temporary, ignored);
    }
}

void OutputSet::add(const fs::path& path, const std::string& bytes) { addBytes(path, bytes.data(), bytes.size()); }

void OutputSet::add(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    addBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void OutputSet::addBytes(const fs::path& path, const char* data, std::size_t size) {
    // A fresh name of our own (O_EXCL), so no file or link already there is written through.
    std::string pattern = path.string() + "." + tag_ + "-XXXXXX";
    // mkstemp replaces the X's in place, so pattern holds the real file name afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error(path.string() + ": cannot be written (" + errorText(errno) + ")");
    // Listed before the first write, so that the destructor removes the file if a later step
    // throws.
    pending_.push_back(Pending{path, pattern});
    // mkstemp makes the file private; give it the mode a new file gets here.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    std::size_t done = 0;
    int error = 0;
    while (done < size && error == 0) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) error = errno;
    }
    // Some file systems report a failed write only at close; an earlier error is kept, as it is
    // the cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw std::runtime_error(path.string() + ": cannot be written (" + errorText(error) + ")");
}

const OutputSet::Pending& OutputSet::pendingFor(const fs::path& path) const {
    for (const Pending& p : pending_)
        if (p.path == path) return p;
    throw std::logic_error(path.string() + " is not one of the outputs");
}

void OutputSet::notOlderThan(const fs::path& later, const fs::path& earlier) {
    const fs::path& laterFile = pendingFor(later).temporary;
    const fs::file_time_type earlierTime = fs::last_write_time(pendingFor(earlier).temporary);
    if (fs::last_write_time(laterFile) < earlierTime) fs::last_write_time(laterFile, earlierTime);
}

void OutputSet::commit() {
    while (!pending_.empty()) {
        const Pending p = pending_.front();
        std::error_code error;
        fs::rename(p.temporary, p.path, error);
        // Files renamed before this one stay in place and are counted in committed_; this one and
        // those after it remain pending.
        if (error) throw std::runtime_error(p.path.string() + ": cannot be written (" + error.message() + ")");
        pending_.erase(pending_.begin());
        ++committed_;
    }
}

}  // namespace tarn
