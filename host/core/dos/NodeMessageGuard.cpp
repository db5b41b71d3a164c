#include "host/core/dos/NodeMessageGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/core/dos/DosFileSystem.h"
#include "toolbase/FileDescriptor.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(10);
constexpr std::size_t kChunk = 64 * 1024;

std::string errorText() { return std::strerror(errno); }

enum class Lock { Had, Busy, Unsupported };

// The writers' lock: the whole file, exclusive, an open file description lock
// as tarnhost send takes it; waited for at most kLockPatience.
Lock lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + NodeMessageGuard::kLockPatience;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return Lock::Unsupported;
        if (std::chrono::steady_clock::now() >= deadline) return Lock::Busy;
        std::this_thread::sleep_for(kLockPoll);
    }
    return Lock::Had;
}

// The crc32 of the file's first count bytes; nothing when it has fewer or a
// read fails.
std::optional<std::uint32_t> checkOfFirst(int fd, std::uintmax_t count) {
    std::vector<Bytef> chunk(kChunk);
    std::uint32_t check = 0;
    std::uintmax_t at = 0;
    while (at < count) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(kChunk, count - at));
        const ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        check = static_cast<std::uint32_t>(crc32(check, chunk.data(), static_cast<uInt>(n)));
        at += static_cast<std::uintmax_t>(n);
    }
    return check;
}

bool writeAll(int fd, const Bytef* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the bytes of fd from offset on into a new file of the same directory
// and renames it onto host once it is whole on disk. Empty when it worked,
// else why (and the node message file is as it was).
std::string keepTheRest(int fd, std::uintmax_t offset, const fs::path& host, mode_t mode) {
    std::string name = (host.parent_path() / ("." + host.filename().string() + ".rest-XXXXXX")).string();
    const FileDescriptor rest(::mkostemp(name.data(), O_CLOEXEC));
    if (rest.get() < 0) return "a file for what was written after it: " + errorText();
    std::string problem;
    std::vector<Bytef> chunk(kChunk);
    std::uintmax_t at = offset;
    for (;;) {
        const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem = "reading what was written after it: " + errorText();
        if (n <= 0) break;
        if (!writeAll(rest.get(), chunk.data(), static_cast<std::size_t>(n))) {
            problem = "writing what was written after it: " + errorText();
            break;
        }
        at += static_cast<std::uintmax_t>(n);
    }
    if (problem.empty() && (::fchmod(rest.get(), mode & 07777) != 0 || ::fsync(rest.get()) != 0))
        problem = "writing what was written after it: " + errorText();
    if (problem.empty() && ::rename(name.c_str(), host.c_str()) != 0) problem = "renaming: " + errorText();
    if (!problem.empty()) {
        ::unlink(name.c_str());
        return problem;
    }
    const FileDescriptor directory(::open(host.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return {};
}

}  // namespace

NodeMessageGuard::NodeMessageGuard(DosFileSystem& files, std::vector<std::string> dosPaths)
    : files_(files), dosPaths_(std::move(dosPaths)) {}

void NodeMessageGuard::beginEntry() { records_.clear(); }

NodeMessageGuard::Record* NodeMessageGuard::recordOf(const fs::path& host) {
    for (Record& r : records_)
        if (r.host == host) return &r;
    return nullptr;
}

std::optional<ReadPass> NodeMessageGuard::opened(const fs::path& host, std::FILE* stream) {
    // A link in the tree is the plug-in's to delete as any file (the link goes,
    // its target stays): the guard keeps only a file of its own name whole.
    struct stat st {};
    struct stat atName {};
    if (::fstat(::fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (::lstat(host.c_str(), &atName) != 0 || !S_ISREG(atName.st_mode)) return std::nullopt;
    if (Record* r = recordOf(host)) {
        // Another file in its place is not the message shown: read as any file.
        if (r->device != st.st_dev || r->inode != st.st_ino) return std::nullopt;
        ReadPass pass;
        pass.record = static_cast<std::size_t>(r - records_.data());
        pass.limit = r->fate.sizeAtOpen;
        return pass;
    }
    for (const std::string& dosPath : dosPaths_) {
        const DosFileSystem::Lookup found = files_.find(dosPath);
        if (found.error != kDosOk || found.isDirectory || found.host != host) continue;
        Record r;
        r.fate.dosPath = dosPath;
        r.fate.sizeAtOpen = static_cast<std::uintmax_t>(st.st_size);
        r.host = host;
        r.device = st.st_dev;
        r.inode = st.st_ino;
        records_.push_back(r);
        ReadPass pass;
        pass.record = records_.size() - 1;
        pass.showing = true;
        pass.limit = r.fate.sizeAtOpen;
        return pass;
    }
    return std::nullopt;
}

void NodeMessageGuard::closed(OpenFile& file) {
    if (!file.pass || !file.pass->showing || file.pass->record >= records_.size()) return;
    Record& r = records_[file.pass->record];
    if (r.showingDone) return;
    ReadPass& pass = *file.pass;
    pass.countHeld();
    r.showingDone = true;
    r.check = pass.check;
    r.fate.shownBytes = pass.handed;
    r.fate.readToEnd = pass.inOrder && file.eof;
    // Read out of order, the bytes shown are not known: the file is the plug-in's
    // to delete as any other.
    if (!pass.inOrder) r.settled = true;
}

std::optional<std::uint16_t> NodeMessageGuard::remove(const fs::path& host) {
    Record* r = recordOf(host);
    if (r == nullptr || r->settled || !r->showingDone) return std::nullopt;
    r->fate.deleteAsked = true;
    if (files_.attributes(host) & kDosReadOnly) return kDosAccessDenied;
    takeAwayShown(*r);
    using Outcome = NodeMessageFate::Outcome;
    const Outcome o = r->fate.outcome;
    if (o == Outcome::Deleted || o == Outcome::ShownPartRemoved || o == Outcome::DeletedWithoutLock) {
        files_.forget(host);
        return kDosOk;
    }
    return o == Outcome::Gone ? kDosFileNotFound : kDosAccessDenied;
}

void NodeMessageGuard::keepWhole(const fs::path& host) {
    if (Record* r = recordOf(host)) {
        r->fate.deleteAsked = true;
        r->settled = true;
    }
}

void NodeMessageGuard::entryEnded() {
    for (Record& r : records_) {
        if (r.settled || !r.showingDone || !r.fate.readToEnd || r.fate.deleteAsked) continue;
        if (files_.attributes(r.host) & kDosReadOnly) {
            r.settled = true;
            r.fate.outcome = NodeMessageFate::Outcome::Failed;
            r.fate.problem = "it is read-only";
            continue;
        }
        takeAwayShown(r);
        if (r.fate.outcome == NodeMessageFate::Outcome::ShownPartRemoved ||
            r.fate.outcome == NodeMessageFate::Outcome::Deleted)
            files_.forget(r.host);
    }
}

std::vector<NodeMessageFate> NodeMessageGuard::fates() const {
    std::vector<NodeMessageFate> out;
    for (const Record& r : records_) out.push_back(r.fate);
    return out;
}

void NodeMessageGuard::takeAwayShown(Record& r) {
    using Outcome = NodeMessageFate::Outcome;
    r.settled = true;
    NodeMessageFate& fate = r.fate;
    const FileDescriptor file(::open(r.host.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        fate.outcome = errno == ENOENT ? Outcome::Gone : Outcome::Failed;
        fate.problem = errorText();
        return;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != r.device || st.st_ino != r.inode) {
        fate.outcome = Outcome::Replaced;
        fate.keptBytes = static_cast<std::uintmax_t>(st.st_size);
        return;
    }
    const Lock lock = lockWhole(file.get());
    if (lock == Lock::Busy) {
        fate.outcome = Outcome::LockBusy;
        fate.keptBytes = static_cast<std::uintmax_t>(st.st_size);
        return;
    }
    // Under the lock no writer that locks changes the file; the name must
    // still be this file.
    struct stat atName {};
    if (::fstat(file.get(), &st) != 0 || ::lstat(r.host.c_str(), &atName) != 0 || atName.st_ino != st.st_ino ||
        atName.st_dev != st.st_dev) {
        fate.outcome = Outcome::Replaced;
        fate.keptBytes = static_cast<std::uintmax_t>(st.st_size);
        return;
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    fate.keptBytes = size;
    const std::optional<std::uint32_t> first = checkOfFirst(file.get(), fate.shownBytes);
    if (size < fate.shownBytes || !first || *first != r.check) {
        fate.outcome = Outcome::Replaced;
        return;
    }
    if (size == fate.shownBytes) {
        if (::unlink(r.host.c_str()) != 0) {
            fate.outcome = Outcome::Failed;
            fate.problem = "deleting it: " + errorText();
            return;
        }
        fate.keptBytes = 0;
        fate.outcome = lock == Lock::Had ? Outcome::Deleted : Outcome::DeletedWithoutLock;
        return;
    }
    // Without the lock a writer may be appending to this very file: what it
    // writes while the rest is copied would be lost with the old file.
    if (lock == Lock::Unsupported) {
        fate.outcome = Outcome::KeptWithoutLock;
        return;
    }
    const std::string problem = keepTheRest(file.get(), fate.shownBytes, r.host, st.st_mode);
    if (!problem.empty()) {
        fate.outcome = Outcome::Failed;
        fate.problem = problem;
        return;
    }
    fate.keptBytes = size - fate.shownBytes;
    fate.outcome = Outcome::ShownPartRemoved;
}

}  // namespace tarn
