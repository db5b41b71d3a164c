#include "tools/tarnhost/send/SendTargets.h"

#include <set>

namespace tarn {

namespace {

constexpr std::size_t kLongestNumber = 4;

int number(const std::string& text, const std::string& list) {
    if (text.empty() || text.size() > kLongestNumber || text.find_first_not_of("0123456789") != std::string::npos)
        throw SendTargetsError("--nodes " + list + ": \"" + text + "\" is no node number; write a list such as 1-4 or 2,5-7");
    const int n = std::stoi(text);
    if (n < 1 || n > SendTargets::kHighestNode)
        throw SendTargetsError("--nodes " + list + ": node " + text + " is out of range (1 to " +
                               std::to_string(SendTargets::kHighestNode) + ")");
    return n;
}

}  // namespace

std::vector<std::int16_t> SendTargets::parseList(const std::string& list) {
    std::set<std::int16_t> nodes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-');
        const int first = number(item.substr(0, dash), list);
        const int last = dash == std::string::npos ? first : number(item.substr(dash + 1), list);
        if (last < first)
            throw SendTargetsError("--nodes " + list + ": " + item + " runs backwards; write the lower node first");
        for (int n = first; n <= last; ++n) nodes.insert(static_cast<std::int16_t>(n));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return {nodes.begin(), nodes.end()};
}

std::vector<std::int16_t> SendTargets::all(std::int16_t nodeCount) {
    if (nodeCount < 1)
        throw SendTargetsError("--all: the tree's tarnhost.toml does not say how many nodes the board has; add "
                               "nodes = N (or give --nodes 1-N)");
    std::vector<std::int16_t> nodes;
    for (std::int16_t n = 1; n <= nodeCount; ++n) nodes.push_back(n);
    return nodes;
}

}  // namespace tarn
