#include "tools/tarnhost/serve/NodeAllocator.h"

namespace tarn {

std::optional<int> NodeAllocator::release(pid_t session) {
    const auto it = holders_.find(session);
    if (it == holders_.end()) return std::nullopt;
    const int node = it->second;
    holders_.erase(it);
    return node;
}

std::vector<pid_t> NodeAllocator::sessions() const {
    std::vector<pid_t> all;
    for (const auto& [session, node] : holders_) all.push_back(session);
    return all;
}

}  // namespace tarn
