/*
 * Opens a path without waiting, checks on the open descriptor what it is, then reads it in chunks
 * up to the cap. Failures come back as a FileContents with a problem and a message rather than as
 * exceptions for the caller to catch. notRegularReason makes the same check on kind by path alone,
 * without opening anything.
 */
#include "toolbase/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "toolbase/FileDescriptor.h"

namespace tarn {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

FileContents failed(FileProblem problem, const std::filesystem::path& path, const std::string& why) {
    FileContents c;
    c.problem = problem;
    c.message = path.string() + ": " + why;
    return c;
}

}  // namespace

FileContents readRegularFile(const std::filesystem::path& path, std::size_t cap) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // Saved at once, since the stat call below may overwrite errno.
        const int error = errno;
        struct stat st {};
        if (error == ENOENT) return failed(FileProblem::Missing, path, "no such file");
        // Some kinds cannot be opened at all, such as a socket, so the path is asked for its kind
        // to give a clearer reason than the open error.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return failed(FileProblem::NotRegular, path, kindOf(st.st_mode) + ", not a regular file");
        return failed(FileProblem::Unreadable, path, std::string("cannot be read (") + std::strerror(error) + ")");
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the answer is about the very file that is read even if
    // the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        return failed(FileProblem::Unreadable, path, std::string("cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode)) return failed(FileProblem::NotRegular, path, kindOf(st.st_mode) + ", not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(cap) + " bytes";
    if (static_cast<std::uintmax_t>(st.st_size) > cap) return failed(FileProblem::TooLarge, path, tooLarge);
    FileContents c;
    // The size is only a hint: the file may grow while it is read.
    c.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(FileProblem::Unreadable, path, std::string("cannot be read (") + std::strerror(errno) + ")");
        }
        c.bytes.append(chunk, static_cast<std::size_t>(n));
        // Checked again after each chunk because the file may have grown; the buffer passes the
        // cap by at most one chunk. A file of exactly cap bytes is accepted.
        if (c.bytes.size() > cap) return failed(FileProblem::TooLarge, path, tooLarge);
    }
    return c;
}

std::string notRegularReason(const std::filesystem::path& path, bool followLinks) {
    struct stat st {};
    const int found = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (found != 0 || S_ISREG(st.st_mode)) return {};
    // Only lstat reports a link, so this is reached only when followLinks is false.
    if (S_ISLNK(st.st_mode)) return path.string() + ": a symbolic link; name the file itself";
    return path.string() + ": " + kindOf(st.st_mode) + ", not a regular file";
}

}  // namespace tarn
