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
// Times the file may be delivered or replaced between opening and locking it
// (on a shared tree another machine's session delivers it in that instant).
constexpr int kAttempts = 20;
// Looks at a file with a second name before it counts as the sysop's hard link.
constexpr int kLinkedLooks = 5;
constexpr auto kLinkedPause = std::chrono::milliseconds(20);
constexpr auto kStalePatience = std::chrono::seconds(5);
constexpr auto kStalePause = std::chrono::milliseconds(20);

std::string errorText() { return std::strerror(errno); }

// The file went away on a network file system while tarnhost held it open
// (delivered or replaced by another machine meanwhile): the message goes into
// the file that is there now, round the loop again. ESTALE, or ENOENT from a
// call on the open file where the client opens it only at its first use
// (GlusterFS's open-behind).
class StaleHandle : public std::exception {};

void throwIfStale() {
    if (errno == ESTALE || errno == ENOENT) throw StaleHandle();
}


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
    throwIfStale();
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
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            throwIfStale();
            throw NodeMessageDropFailed("lock: " + errorText());
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwIfStale();
        if (n <= 0) throw NodeMessageDropFailed(path.string() + ": the write failed: " + errorText());
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) {
        throwIfStale();
        throw NodeMessageDropFailed(path.string() + ": the write failed: " + errorText());
    }
}

// Appends to a file of size bytes, which the lock keeps from changing, and
// leaves it as it was when that fails: the space is reserved first (beyond
// its end, so its size stays), and a write that fails all the same (a file
// system that reserves nothing) is cut back to the old size. Half a message
// would be shown to the next caller while its sender, told it failed, sends
// it again.
void appendWhole(int fd, off_t size, std::string_view bytes, const fs::path& path) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINTR) {
        throwIfStale();
        throw NodeMessageDropFailed(path.string() + ": no room for the message (" + errorText() + "); nothing was written");
    }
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

// The message written whole into a file of the directory that no reader looks
// for, then linked in under name only if name is still free: never seen empty
// or half-written. An unnamed file (O_TMPFILE) where the file system has them,
// else one under a name of this process's own, removed afterwards (network
// file systems through FUSE have no unnamed files). Nothing when another
// writer took the name first (errno EEXIST: appended to instead).
std::optional<NodeMessageDrop::Appended> createWhole(int directory, const std::string& name, std::string_view message) {
    NodeMessageDrop::Appended result;
    result.created = true;
    result.bytesWritten = message.size();
    result.fileBytes = message.size();
    const FileDescriptor unnamed(::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (unnamed.get() >= 0) {
        writeAll(unnamed.get(), message, name);
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
        if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return result;
        if (errno == EEXIST) return std::nullopt;
    }
    // A leading dot and a long tail: no DOS name, so the plug-in never finds it.
    static int made = 0;
    const std::string scratch = "." + name + ".tarnhost-send-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    const FileDescriptor file(::openat(directory, scratch.c_str(),
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (file.get() < 0) throw NodeMessageDropFailed(scratch + ": " + errorText());
    try {
        writeAll(file.get(), message, name);
    } catch (...) {
        ::unlinkat(directory, scratch.c_str(), 0);
        throw;
    }
    // link, unlike rename, never replaces a file another writer put there.
    const bool linked = ::linkat(directory, scratch.c_str(), directory, name.c_str(), 0) == 0;
    const int linkError = errno;
    ::unlinkat(directory, scratch.c_str(), 0);
    if (linked) return result;
    if (linkError == EEXIST) {
        errno = EEXIST;
        return std::nullopt;
    }
    throw NodeMessageDropFailed(name + ": " + std::strerror(linkError));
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

// One look at the file and, where it stayed the same, the append; nothing
// when it changed meanwhile (and the caller looks again).
std::optional<NodeMessageDrop::Appended> NodeMessageDrop::appendOnce(int directory, const std::string& name,
                                                                std::string_view message, int& linkedLooks) const {
    struct stat before {};
    const bool existed = entryNow(directory, name, before);
    if (existed) {
        if (!S_ISREG(before.st_mode))
            throw NodeMessageDropRefused(dosPath_ + " is " + kindOf(before) + " (" + host_.string() +
                                         "); a node message is written only into a regular file");
        // Another writer's file, linked in a moment ago, keeps its second name
        // for a moment (see createWhole); a hard link of the sysop's stays.
        if (before.st_nlink > 1 && ++linkedLooks < kLinkedLooks) {
            std::this_thread::sleep_for(kLinkedPause);
            return std::nullopt;
        }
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
    // Nothing when another writer created it first: appended to.
    if (!existed) return createWhole(directory, name, message);
    // Read and write, to see the last byte. O_NONBLOCK: should a FIFO take the
    // name meanwhile, opening it does not wait. Never created here: a file
    // delivered meanwhile is made again whole, by createWhole.
    const FileDescriptor file(::openat(directory, name.c_str(),
                                   O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ELOOP) throw NodeMessageDropRefused(dosPath_ + " is a symbolic link; a node message is never written through one");
        if (errno == ENXIO || errno == ENOENT) return std::nullopt;   // a FIFO without a reader, or delivered: looked at again
        throwIfStale();
        throw NodeMessageDropFailed(host_.string() + ": " + errorText());
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
        throwIfStale();
        throw NodeMessageDropFailed(host_.string() + ": " + errorText());
    }
    if (!S_ISREG(opened.st_mode))
        throw NodeMessageDropRefused(dosPath_ + " is " + kindOf(opened) + "; a node message is written only into a regular file");
    if ((opened.st_ino != before.st_ino || opened.st_dev != before.st_dev)) return std::nullopt;
    if (!lockWhole(file.get()))
        throw NodeMessageDropFailed(dosPath_ + " stayed locked by another writer for " +
                                    std::to_string(kLockPatience.count()) + " seconds; nothing was written");
    // Delivered (deleted) or replaced while tarnhost waited: the message goes
    // into the file that is there now.
    struct stat now {};
    if (!entryNow(directory, name, now) || now.st_ino != opened.st_ino || now.st_dev != opened.st_dev) return std::nullopt;
    if (now.st_nlink > 1 && ++linkedLooks < kLinkedLooks) return std::nullopt;   // as above
    if (now.st_nlink > 1) throw NodeMessageDropRefused(dosPath_ + " has other hard links; a node message is never written through one");

    Appended result;
    result.created = false;
    std::string bytes;
    if (now.st_size > 0) {
        char last = 0;
        if (::pread(file.get(), &last, 1, now.st_size - 1) != 1) {
            throwIfStale();
            throw NodeMessageDropFailed(host_.string() + ": " + errorText());
        }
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

NodeMessageDrop::Appended NodeMessageDrop::append(std::string_view message) const {
    // The directory by its own name, links resolved: DOS found it inside the tree.
    std::error_code ec;
    const fs::path directoryPath = fs::canonical(host_.parent_path(), ec);
    if (ec) throw NodeMessageDropFailed(host_.parent_path().string() + ": " + ec.message());
    const FileDescriptor directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) throw NodeMessageDropFailed(directoryPath.string() + ": " + errorText());
    const std::string name = host_.filename().string();

    int linkedLooks = 0;
    // A client that keeps a deleted file's name for a while (GlusterFS with
    // its entry cache) gives a stale handle at each look until then.
    const auto staleDeadline = std::chrono::steady_clock::now() + kStalePatience;
    for (int attempt = 0; attempt < kAttempts;) {
        try {
            if (const std::optional<Appended> done = appendOnce(directory.get(), name, message, linkedLooks)) return *done;
            ++attempt;
        } catch (const StaleHandle&) {
            // Gone from under tarnhost: looked at again, after a moment.
            if (std::chrono::steady_clock::now() >= staleDeadline) ++attempt;
            std::this_thread::sleep_for(kStalePause);
        }
    }
    throw NodeMessageDropFailed(dosPath_ + " kept changing while tarnhost opened it; nothing was written");
}

}  // namespace tarn
