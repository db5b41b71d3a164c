#include "toolbase/SignalCleanup.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace tarn {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Held in static storage that is never destroyed, so the waiting thread can
// use it while the process exits.
struct Registry {
    std::mutex lock;
    bool hasTerminal = false;
    int terminalFd = -1;
    termios terminalMode{};
    int resetFd = -1;
    std::string resetBytes;
    std::set<std::filesystem::path> directories;
    void (*divertedTo)(int) = nullptr;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    return set;
}

void undoAll() {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    if (r.resetFd >= 0) [[maybe_unused]] const ssize_t written = ::write(r.resetFd, r.resetBytes.data(), r.resetBytes.size());
    if (r.hasTerminal) tcsetattr(r.terminalFd, TCSANOW, &r.terminalMode);
    for (const std::filesystem::path& d : r.directories) {
        std::error_code ignored;
        std::filesystem::remove_all(d, ignored);
    }
    r.directories.clear();
}

[[noreturn]] void waitForEndingSignal() {
    const sigset_t set = endingSignals();
    int signal = 0;
    for (;;) {
        while (sigwait(&set, &signal) != 0) {
        }
        void (*diverted)(int) = nullptr;
        {
            // The pointer is copied under the lock but called after its release, so the function
            // may itself register or divert without a deadlock.
            const std::lock_guard<std::mutex> hold(registry().lock);
            diverted = registry().divertedTo;
        }
        if (diverted == nullptr) break;
        diverted(signal);
    }
    undoAll();
    // End as the signal would have ended the process.
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    // This thread inherited the blocked mask, so without the unblock the raised signal would just
    // stay pending.
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(signal);
    // Reached only if the raise did not end the process; the status follows the shell's
    // convention, 143 for SIGTERM (15).
    std::_Exit(128 + signal);
}

}  // namespace

void installSignalCleanup() {
    const sigset_t set = endingSignals();
    // Blocked before the thread is created, so that it starts with the mask sigwait needs.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForEndingSignal).detach();
}

void divertEndingSignals(void (*onSignal)(int signal)) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.divertedTo = onSignal;
}

void registerTerminalMode(int fd, const termios& mode) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.hasTerminal = true;
    r.terminalFd = fd;
    r.terminalMode = mode;
}

void unregisterTerminalMode() {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.hasTerminal = false;
}

void registerTerminalReset(int fd, const std::string& bytes) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.resetFd = fd;
    r.resetBytes = bytes;
}

void unregisterTerminalReset() {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.resetFd = -1;
}

void registerScratchDirectory(const std::filesystem::path& directory) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.directories.insert(directory);
}

void unregisterScratchDirectory(const std::filesystem::path& directory) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.directories.erase(directory);
}

}  // namespace tarn
