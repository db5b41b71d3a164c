// The nodes tarnhost send writes to: --node N, --nodes LIST ("1-4", "2,5-7")
// or --all, every node of the tree's settings (nodes = N); else the settings'
// own node.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

// A list that names no node or one out of range (exit code 2).
class SendTargetsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SendTargets {
public:
    static constexpr int kHighestNode = 9999;   // the plug-in has no file for more digits

    // The nodes of a list, ascending, each once: numbers and ranges A-B, comma-separated.
    static std::vector<std::int16_t> parseList(const std::string& list);
    // 1 to nodeCount; an error naming the setting when the tree gives no count.
    static std::vector<std::int16_t> all(std::int16_t nodeCount);
};

}  // namespace tarn
