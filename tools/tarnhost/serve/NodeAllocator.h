// The nodes of tarnhost serve: each caller gets the lowest node from 1 to N
// that no session holds, and gives it back when its session's process ends.
#pragma once
#include <sys/types.h>

#include <map>
#include <optional>
#include <vector>

namespace tarn {

class NodeAllocator {
public:
    explicit NodeAllocator(int nodes) : nodes_(nodes) {}
    // The lowest free node, now held by nobody yet; nothing when all are busy.
    std::optional<int> lowestFree() const;
    void hold(int node, pid_t session) { holders_[session] = node; }
    // The node the session held, free again.
    std::optional<int> release(pid_t session);
    std::vector<pid_t> sessions() const;
    std::size_t busy() const { return holders_.size(); }
    int nodes() const { return nodes_; }

private:
    int nodes_;
    std::map<pid_t, int> holders_;
};

}  // namespace tarn
