#include "tools/tarnhost/send/NodeMessageDrop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "host/core/dos/DosFileSystem.h"
#include "toolbase/FileDescriptor.h"
#include "job/ControlCodes.h"
#include "job/NodeMessageFile.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDirectoryVariables[] = {"DOROZ", "TARNWICK"};
// "\node" and ".ra" around the number, as the plug-in formats the path.
constexpr std::size_t kFormatTextLength = 8;
// The plug-in has no file for a node number of more than four digits, which
// DOS would cut to another node's name.
constexpr std::size_t kMaxNodeNumberWidth = 4;
using job::kLineFeed;   // a node message line's end
constexpr std::string_view kLineEnd = "\r\n";
constexpr auto kLockPatience = std::chrono::seconds(10);
constexpr auto kLockPoll = std::chrono::milliseconds(50);
// Times the file may be delivered or replaced between opening and locking it.
constexpr int kAttempts = 5;

std::string errorText() { return std::strerror(errno); }

// What an entry other than a regular file is, for a refusal.
std::string kindOf(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

// The file as the directory holds it now (links not followed); false when absent.
bool entryNow(int directory, const std::string& name, struct stat& st) {
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    throw NodeMessageDropFailed(name + ": " + errorText());
}

// Waits a while for the exclusive lock of the whole file; false when another
// writer held it all that time.
bool lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) throw NodeMessageDropFailed("lock: " + errorText());
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw NodeMessageDropFailed(path.string() + ": the write failed: " + errorText());
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) throw NodeMessageDropFailed(path.string() + ": the write failed: " + errorText());
}

// Appends to a file of size bytes, which the lock keeps from changing, and
// leaves it as it was when that fails: the space is reserved first (beyond
// its end, so its size stays), and a write that fails all the same (a file
// system that reserves nothing) is cut back to the old size. Half a message
// would be shown to the next caller while its sender, told it failed, sends
// it again.
void appendWhole(int fd, off_t size, std::string_view bytes, const fs::path& path) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINTR)
        throw NodeMessageDropFailed(path.string() + ": no room for the message (" + errorText() + "); nothing was written");
    try {
        writeAll(fd, bytes, path);
    } catch (const NodeMessageDropFailed&) {
        const int writeError = errno;
        if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0)
            throw NodeMessageDropFailed(path.string() + ": the write failed (" + std::strerror(writeError) +
                                        "), and cutting the file back to its " + std::to_string(size) +
                                        " bytes failed too: " + errorText());
        throw NodeMessageDropFailed(path.string() + ": the write failed: " + std::strerror(writeError) +
                                    "; the file is as it was");
    }
}

// The message written into an unnamed file of the directory, which is then
// linked in under name, only if name is still free. Nothing when the
// directory's file system has no unnamed files (errno other than EEXIST: the
// caller appends as to any file) or another writer took the name (EEXIST).
std::optional<NodeMessageDrop::Appended> createWhole(int directory, const std::string& name, std::string_view message) {
    const FileDescriptor file(::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        errno = EOPNOTSUPP;
        return std::nullopt;
    }
    writeAll(file.get(), std::string(message), name);
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST) errno = EOPNOTSUPP;
        return std::nullopt;
    }
    NodeMessageDrop::Appended result;
    result.created = true;
    result.bytesWritten = message.size();
    result.fileBytes = message.size();
    return result;
}

}  // namespace

NodeMessageDrop::NodeMessageDrop(const BbsSetup& setup) : tree_(setup.host.driveC) {
    const std::string node = std::to_string(setup.nodeNumber);
    if (node.size() > kMaxNodeNumberWidth)
        throw NodeMessageDropRefused("node " + node + ": the plug-in looks for no node message file for a node number "
                                     "of more than four digits");
    for (const char* variable : kDirectoryVariables) {
        auto it = setup.host.environment.find(variable);
        if (it == setup.host.environment.end()) continue;
        variable_ = variable;
        const std::string& directory = it->second;
        const std::size_t room = job::kNodeMessagePathCapacity - 1 - kFormatTextLength - node.size();
        if (directory.size() > room)
            throw NodeMessageDropRefused(variable_ + " is " + std::to_string(directory.size()) +
                                         " characters long; the plug-in finds a node message file only in a "
                                         "directory of at most " + std::to_string(room) + " characters");
        dosPath_ = directory + "\\node" + node + ".ra";
        break;
    }
    if (variable_.empty())
        throw NodeMessageDropRefused("neither DOROZ nor TARNWICK is set in the tree's " + std::string("tarnhost.toml") +
                                     " ([environment]), so node " + node + " has no node message directory");

    const DosFileSystem drive(tree_);
    const DosFileSystem::Lookup found = drive.findForCreate(dosPath_);
    const std::string& directory = setup.host.environment.at(variable_);
    switch (found.error) {
        case kDosOk: break;
        case kDosAccessDenied:
            throw NodeMessageDropRefused(dosPath_ + ": " + found.absentEntry.filename().string() +
                                         " is a link out of the tree, a broken link or a special file; a node "
                                         "message is never written through it");
        default:
            throw NodeMessageDropRefused(variable_ + " is " + directory + ", which is no directory of the tree " +
                                         tree_.string() + " (drive C: is the tree)");
    }
    if (found.isDirectory) throw NodeMessageDropRefused(dosPath_ + " is a directory");
    host_ = found.host;
    // A new file takes the name as the plug-in writes it and the reports print
    // it (node1.ra), not the DOS drive's capitals; DOS finds it either way.
    if (drive.find(dosPath_).error != kDosOk) host_.replace_filename("node" + node + ".ra");
}

NodeMessageDrop::Appended NodeMessageDrop::append(std::string_view message) const {
    // The directory by its own name, links resolved: DOS found it inside the tree.
    std::error_code ec;
    const fs::path directoryPath = fs::canonical(host_.parent_path(), ec);
    if (ec) throw NodeMessageDropFailed(host_.parent_path().string() + ": " + ec.message());
    const FileDescriptor directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) throw NodeMessageDropFailed(directoryPath.string() + ": " + errorText());
    const std::string name = host_.filename().string();

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat before {};
        const bool existed = entryNow(directory.get(), name, before);
        if (existed) {
            if (!S_ISREG(before.st_mode))
                throw NodeMessageDropRefused(dosPath_ + " is " + kindOf(before) + " (" + host_.string() +
                                             "); a node message is written only into a regular file");
            if (before.st_nlink > 1)
                throw NodeMessageDropRefused(dosPath_ + " has other hard links (" + host_.string() +
                                             "); a node message is never written through one");
            if ((before.st_mode & S_IWUSR) == 0)
                throw NodeMessageDropRefused(dosPath_ + " is read-only (" + host_.string() +
                                             "), so another node could not add to it either");
        }
        // A new file appears with the message already in it: a session that
        // finds the file while it is being written would show it empty and
        // delete it, and the message with it.
        if (!existed) {
            if (const std::optional<Appended> created = createWhole(directory.get(), name, message)) return *created;
            if (errno == EEXIST) continue;   // another writer created it first: appended to
        }
        // Read and write, to see the last byte. O_NONBLOCK: should a FIFO take the name meanwhile, opening it does not wait.
        const FileDescriptor file(::openat(directory.get(), name.c_str(),
                                       O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                       0666));
        if (file.get() < 0) {
            if (errno == ELOOP) throw NodeMessageDropRefused(dosPath_ + " is a symbolic link; a node message is never written through one");
            if (errno == ENXIO) continue;   // a FIFO without a reader appeared: looked at again
            throw NodeMessageDropFailed(host_.string() + ": " + errorText());
        }
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0) throw NodeMessageDropFailed(host_.string() + ": " + errorText());
        if (!S_ISREG(opened.st_mode))
            throw NodeMessageDropRefused(dosPath_ + " is " + kindOf(opened) + "; a node message is written only into a regular file");
        if (existed && (opened.st_ino != before.st_ino || opened.st_dev != before.st_dev)) continue;
        if (!lockWhole(file.get()))
            throw NodeMessageDropFailed(dosPath_ + " stayed locked by another writer for " +
                                        std::to_string(kLockPatience.count()) + " seconds; nothing was written");
        // Delivered (deleted) or replaced while tarnhost waited: the message goes
        // into the file that is there now.
        struct stat now {};
        if (!entryNow(directory.get(), name, now) || now.st_ino != opened.st_ino || now.st_dev != opened.st_dev) continue;
        if (now.st_nlink > 1) throw NodeMessageDropRefused(dosPath_ + " has other hard links; a node message is never written through one");

        Appended result;
        result.created = !existed && opened.st_size == 0;
        std::string bytes;
        if (now.st_size > 0) {
            char last = 0;
            if (::pread(file.get(), &last, 1, now.st_size - 1) != 1) throw NodeMessageDropFailed(host_.string() + ": " + errorText());
            // The message starts a line of its own.
            if (last != kLineFeed) {
                bytes += kLineEnd;
                result.lineEndAdded = true;
            }
        }
        bytes += message;
        appendWhole(file.get(), now.st_size, bytes, host_);
        struct stat after {};
        result.fileBytes = ::fstat(file.get(), &after) == 0 ? static_cast<std::uintmax_t>(after.st_size) : 0;
        result.bytesWritten = bytes.size();
        return result;
    }
    throw NodeMessageDropFailed(dosPath_ + " kept changing while tarnhost opened it; nothing was written");
}

}  // namespace tarn
