// Keys from a real terminal in raw mode (tarnhost run): no echo, no line
// editing, every key as it is typed, Enter as CR. The terminal's mode is given
// back when the object goes, and also when a signal ends the program (Ctrl-C
// still interrupts; see SignalCleanup.h). The end of the input counts as the
// caller hanging up.
#pragma once
#include <termios.h>

#include "host/core/caller/KeySource.h"

namespace tarn {

class TerminalKeys : public KeySource {
public:
    explicit TerminalKeys(int fd = 0);
    // True when fd is a terminal (a TerminalKeys on anything else reads plain bytes).
    static bool isTerminal(int fd);
    ~TerminalKeys() override;
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    std::optional<std::uint16_t> waitKey(std::size_t outputSent, std::string& why) override;
    std::optional<std::uint16_t> pollKey(std::size_t outputSent) override;
    // What was typed ahead and never read (so that it does not reach the shell).
    std::vector<std::uint16_t> takeUnread() override;

private:
    // A key within timeoutMs (or without limit); nothing when none came or the
    // input ended (ended_ then says so).
    std::optional<std::uint16_t> readKey(int timeoutMs);
    bool ended_ = false;
    int fd_;
    bool raw_ = false;
    termios savedMode_{};
};

}  // namespace tarn
