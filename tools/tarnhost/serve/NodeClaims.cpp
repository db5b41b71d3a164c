#include "tools/tarnhost/serve/NodeClaims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolbase/FileDescriptor.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTop = ".tarnhost";
constexpr const char* kNodes = "nodes";
constexpr std::size_t kMostLineBytes = 4096;

std::string errorText() { return std::strerror(errno); }

std::string fileName(int node) { return "node" + std::to_string(node) + ".claim"; }

// The directory name under parent, made when absent, never through a link.
int openDirectory(int parent, const char* name, const std::string& shown) {
    if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST)
        throw NodeClaimsRefused(shown + ": cannot be made: " + errorText());
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw NodeClaimsRefused(shown + (errno == ELOOP || errno == ENOTDIR ? " is a link or no directory"
                                                                            : ": " + errorText()) +
                                "; node claims are kept only in a directory of the tree's own");
    return fd;
}

flock wholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// The claim file, opened for reading and writing: a plain file with no other
// name (a hard link would have serve write the claim into another file).
int openClaim(int directory, int node, bool create) {
    const std::string name = fileName(node);
    const int fd = ::openat(directory, name.c_str(),
                            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) {
        if (!create && errno == ENOENT) return -1;
        throw NodeClaimsRefused(std::string(kTop) + "/" + kNodes + "/" + name + ": " +
                                (errno == ELOOP ? "a symbolic link" : errorText()) +
                                "; a node claim is kept only in a plain file");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        throw NodeClaimsRefused(std::string(kTop) + "/" + kNodes + "/" + name +
                                " is not a plain file of its own; a node claim is kept only in one");
    }
    return fd;
}

// Whether another open file description holds a lock on the file. MooseFS
// answers F_OFD_GETLK with "unlocked" whatever is held, so a free answer is
// made sure of by taking a read lock, which a claim's write lock keeps out, and
// letting it go at once (a server claiming the node in that instant takes the
// next one instead).
bool lockedElsewhere(int fd) {
    flock test = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &test) == 0 && test.l_type != F_UNLCK) return true;
    flock probe = wholeFile(F_RDLCK);
    if (::fcntl(fd, F_OFD_SETLK, &probe) != 0) return errno == EAGAIN || errno == EACCES;
    flock unlock = wholeFile(F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &unlock);
    return false;
}

}  // namespace

void NodeClaim::describe(const std::string& since, const std::string& peer) {
    if (fd_ < 0) return;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "unknown");
    std::string line = "node=" + std::to_string(node_) + " since=" + since + " peer=" + peer + " machine=" + host +
                       " pid=" + std::to_string(::getpid()) + "\n";
    // One write from the start: a reader sees the old (empty) line or this one.
    if (::ftruncate(fd_, 0) != 0) return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, line.data(), line.size(), 0);
    // Out to the file server now: another machine's reader sees it (MooseFS's
    // client keeps writes until then).
    ::fsync(fd_);
}

void NodeClaim::release() {
    if (fd_ < 0) return;
    if (::ftruncate(fd_, 0) == 0) ::fsync(fd_);
    flock unlock = wholeFile(F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &unlock);
    ::close(fd_);
    fd_ = -1;
}

void NodeClaim::forget() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

NodeClaims::NodeClaims(const fs::path& tree, int nodes) : nodes_(nodes) {
    const FileDescriptor top(::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0) throw NodeClaimsRefused(tree.string() + ": " + errorText());
    const FileDescriptor claims(openDirectory(top.get(), kTop, (tree / kTop).string()));
    directory_ = openDirectory(claims.get(), kNodes, (tree / kTop / kNodes).string());
    // A file system that takes no locks cannot keep claims: found now, not at
    // the first caller.
    const FileDescriptor probe(openClaim(directory_, 1, true));
    flock test = wholeFile(F_WRLCK);
    if (::fcntl(probe.get(), F_OFD_GETLK, &test) != 0)
        throw NodeClaimsRefused((tree / kTop / kNodes).string() + ": the file system takes no locks (" + errorText() +
                                "), so no node could be claimed");
}

NodeClaims::~NodeClaims() {
    if (directory_ >= 0) ::close(directory_);
}

std::optional<NodeClaim> NodeClaims::claimLowest() {
    for (int node = 1; node <= nodes_; ++node) {
        const int fd = openClaim(directory_, node, true);
        flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return NodeClaim(node, fd);
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN && error != EACCES && error != EINTR)
            throw NodeClaimsRefused("node " + std::to_string(node) + "'s claim cannot be locked: " + std::strerror(error));
    }
    return std::nullopt;
}

fs::path NodeClaims::claimPath(const fs::path& tree, int node) { return tree / kTop / kNodes / fileName(node); }

std::vector<NodeClaimRecord> NodeClaims::read(const fs::path& tree, int nodes) {
    std::vector<NodeClaimRecord> records;
    const FileDescriptor top(::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0) return records;
    const FileDescriptor claims(::openat(top.get(), kTop, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (claims.get() < 0) return records;
    const FileDescriptor directory(::openat(claims.get(), kNodes, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) return records;
    for (int node = 1; node <= nodes; ++node) {
        NodeClaimRecord record;
        record.node = node;
        const FileDescriptor file(::openat(directory.get(), fileName(node).c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (file.get() >= 0 && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) {
            record.inUse = lockedElsewhere(file.get());
            char bytes[kMostLineBytes];
            const ssize_t n = ::pread(file.get(), bytes, sizeof bytes, 0);
            if (n > 0) record.line.assign(bytes, static_cast<std::size_t>(n));
            if (const std::size_t end = record.line.find('\n'); end != std::string::npos) record.line.resize(end);
        }
        records.push_back(record);
    }
    return records;
}

}  // namespace tarn
