// Where the caller's keys come from: a script (tests) or a real terminal
// (tarnhost run). Codes are the key's character in the low byte, the BIOS
// scan code (when given) in the high byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

class KeySource {
public:
    virtual ~KeySource() = default;
    // The next key while the plug-in waits, outputSent bytes having gone to the
    // caller. Nothing when the caller has hung up; why then says what happened.
    virtual std::optional<std::uint16_t> waitKey(std::size_t outputSent, std::string& why) = 0;
    // A key already pressed, without waiting; nothing when none is.
    virtual std::optional<std::uint16_t> pollKey(std::size_t outputSent) = 0;
    // The keys pressed that the plug-in never read, taken out of the source.
    virtual std::vector<std::uint16_t> takeUnread() = 0;
};

struct KeyPress {
    std::uint16_t code = 0;
    std::size_t afterOutputBytes = 0;   // pressed once the caller has seen this much output
};

// A script of keys, each pressed only once its amount of output has been sent.
// Waiting for a key that is not yet pressed cannot end (no output comes while
// the plug-in waits), so it counts as the caller hanging up.
class ScriptedKeys : public KeySource {
public:
    explicit ScriptedKeys(std::vector<KeyPress> keys) : keys_(std::move(keys)) {}
    std::optional<std::uint16_t> waitKey(std::size_t outputSent, std::string& why) override;
    std::optional<std::uint16_t> pollKey(std::size_t outputSent) override;
    std::vector<std::uint16_t> takeUnread() override;

private:
    std::vector<KeyPress> keys_;
    std::size_t next_ = 0;
};

}  // namespace tarn
