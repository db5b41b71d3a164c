/*
 * Opens both ends of a pseudo-terminal and can swap a descriptor in for standard input, so that
 * code reading keys there gets what the test types.
 */
#include "tests/support/PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tarn::test {

namespace {
constexpr int kStandardInput = 0;
}

PseudoTerminal::PseudoTerminal() {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY);
    // The terminal side can be opened only after grantpt and unlockpt.
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const char* name = ptsname(controller_);
    terminal_ = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY);
    if (terminal_ < 0) throw std::runtime_error("cannot open the pseudo-terminal's terminal side");
}

PseudoTerminal::~PseudoTerminal() {
    hangUp();
    if (terminal_ >= 0) close(terminal_);
}

void PseudoTerminal::type(const std::string& keys) const {
    if (write(controller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot type on the pseudo-terminal");
}

bool PseudoTerminal::waitForRawMode() const {
    constexpr int kAttempts = 1000;
    constexpr useconds_t kPause = 10'000;
    for (int i = 0; i < kAttempts; ++i) {
        termios mode{};
        // The mode belongs to the terminal, not to a descriptor, so a change made through another
        // descriptor shows here. 1000 tries of 10 ms make about 10 seconds.
        if (tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
        usleep(kPause);
    }
    return false;
}

void PseudoTerminal::hangUp() {
    if (controller_ >= 0) close(controller_);
    // Makes a second call harmless: the destructor hangs up again, and the number may by then
    // belong to another file.
    controller_ = -1;
}

StandardInputFrom::StandardInputFrom(int fd) : saved_(dup(kStandardInput)) {
    if (saved_ < 0 || dup2(fd, kStandardInput) < 0) throw std::runtime_error("cannot replace standard input");
}

StandardInputFrom::~StandardInputFrom() {
    dup2(saved_, kStandardInput);
    close(saved_);
}

}  // namespace tarn::test
