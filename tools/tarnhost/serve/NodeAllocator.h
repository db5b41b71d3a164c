// The sessions of tarnhost serve and the node each holds, until its process
// ends (which node is free is the claims' to say: NodeClaims).
#pragma once
#include <sys/types.h>

#include <map>
#include <optional>
#include <vector>

namespace tarn {

class NodeAllocator {
public:
    explicit NodeAllocator(int nodes) : nodes_(nodes) {}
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
