#include "host/core/caller/TerminalKeys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "toolbase/SignalCleanup.h"

namespace tarn {

namespace {

constexpr int kWaitForever = -1;
constexpr int kNoWait = 0;

}  // namespace

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
    termios savedMode{};
    if (!isatty(fd_) || tcgetattr(fd_, &savedMode) != 0) return;
    termios raw = savedMode;
    // Keys as typed, no echo; Enter arrives as CR, as on a caller's line.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON | INLCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Registered first: a signal between the two must find the mode to restore.
    registerTerminalMode(fd_, savedMode);
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
        unregisterTerminalMode();
        return;
    }
    savedMode_ = savedMode;
    raw_ = true;
}

TerminalKeys::~TerminalKeys() {
    if (!raw_) return;
    tcsetattr(fd_, TCSANOW, &savedMode_);
    unregisterTerminalMode();
}

bool TerminalKeys::isTerminal(int fd) { return isatty(fd) == 1; }

std::optional<std::uint16_t> TerminalKeys::readKey(int timeoutMs) {
    if (ended_) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return std::nullopt;
    unsigned char c = 0;
    ssize_t got = 0;
    do {
        got = read(fd_, &c, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) {
        // End of input, a closed terminal (POLLHUP) or an error: no key will come.
        ended_ = true;
        return std::nullopt;
    }
    return c;
}

std::optional<std::uint16_t> TerminalKeys::waitKey(std::size_t, std::string& why) {
    auto key = readKey(kWaitForever);
    if (!key) why = "the terminal's input has ended";
    return key;
}

std::optional<std::uint16_t> TerminalKeys::pollKey(std::size_t) { return readKey(kNoWait); }

std::vector<std::uint16_t> TerminalKeys::takeUnread() {
    // Bounded: a key held down must not keep the run from ending.
    constexpr std::size_t kMostKept = 256;
    std::vector<std::uint16_t> unread;
    while (unread.size() < kMostKept) {
        const std::optional<std::uint16_t> key = readKey(kNoWait);
        if (!key) break;
        unread.push_back(*key);
    }
    return unread;
}

}  // namespace tarn
