// A board's nodes claimed on the tree itself, so that tarnhost serve on
// several machines sharing one tree (over a network file system) never gives
// one node to two callers.
//
// Node N's claim is the file .tarnhost/nodes/node<N>.claim at the top of the
// tree (no DOS name, so the plug-in never sees it). A node is in use while a
// whole-file open file description lock (fcntl F_OFD_SETLK, F_WRLCK) on its
// claim file is held; the kernel releases it when the process that holds it
// ends, however it ends, so a crashed session's claim is never honoured after
// it. While held, the file holds one line describing the holder, fields
// separated by single spaces, values without spaces:
//
//   node=3 since=2027-01-03T13:20:00+0000 peer=10.0.0.5:41234 machine=bbs2 pid=1234
//
// A claim file that is not locked is free whatever it holds (a session that
// ended cleanly empties it first; one that crashed leaves its last line).
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

// The tree cannot hold claims: a .tarnhost that is a link or no directory, a
// file system without locks.
class NodeClaimsRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One node held: the locked claim file, released when the object goes (or by
// the kernel when the process ends).
class NodeClaim {
public:
    NodeClaim(int node, int fd) : node_(node), fd_(fd) {}
    ~NodeClaim() { release(); }
    NodeClaim(NodeClaim&& other) noexcept : node_(other.node_), fd_(other.fd_) { other.fd_ = -1; }
    NodeClaim(const NodeClaim&) = delete;
    NodeClaim& operator=(const NodeClaim&) = delete;
    NodeClaim& operator=(NodeClaim&& other) noexcept {
        if (this != &other) {
            release();
            node_ = other.node_;
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    int node() const { return node_; }
    // Writes the holder's line (the pid is this process's).
    void describe(const std::string& since, const std::string& peer);
    // The node free again for every machine: the line emptied, the lock let go.
    void release();
    // This process's copy closed without releasing: the lock stays with the
    // other copies of the descriptor (a session forked with it).
    void forget();
    // The locked descriptor, to hand to a session's process (over a socket:
    // the copy there holds the same lock).
    int descriptor() const { return fd_; }

private:
    int node_;
    int fd_;
};

// The claim files' own line format, for the readers of claims (tarnhost who).
struct NodeClaimRecord {
    int node = 0;
    bool inUse = false;    // locked now
    std::string line;      // the holder's line as the file holds it (may be empty)
};

class NodeClaims {
public:
    // The claims directory of the tree, made when absent. Throws
    // NodeClaimsRefused when the tree cannot hold claims.
    NodeClaims(const std::filesystem::path& tree, int nodes);
    ~NodeClaims();
    NodeClaims(const NodeClaims&) = delete;
    NodeClaims& operator=(const NodeClaims&) = delete;

    // The lowest node no process on any machine holds, now held through the
    // returned claim; nothing when every node is held. Throws
    // NodeClaimsRefused for a claim file that is not a plain file of its own.
    std::optional<NodeClaim> claimLowest();

    // What each claim file of nodes 1 to nodes says now, without changing any.
    static std::vector<NodeClaimRecord> read(const std::filesystem::path& tree, int nodes);
    // Where node's claim file lies in the tree.
    static std::filesystem::path claimPath(const std::filesystem::path& tree, int node);

private:
    int directory_ = -1;
    int nodes_;
};

}  // namespace tarn
