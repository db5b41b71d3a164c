// Keys from a real terminal in raw mode (tarnhost run): no echo, no line
// editing, every key as it is typed. The terminal's mode is given back when the
// object goes, and also when the program is interrupted.
#pragma once
#include "host/core/KeySource.h"

namespace tarn {

class TerminalKeys : public KeySource {
public:
    explicit TerminalKeys(int fd = 0);
    ~TerminalKeys() override;
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    std::optional<std::uint16_t> waitKey(std::size_t outputSent, std::string& why) override;
    std::optional<std::uint16_t> pollKey(std::size_t outputSent) override;

private:
    std::optional<std::uint16_t> readKey(int timeoutMs);
    int fd_;
    bool raw_ = false;
};

}  // namespace tarn
