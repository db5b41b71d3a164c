#include "tools/tarnhost/serve/ServeLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "toolbase/TerminalSafe.h"

namespace tarn {

namespace {

constexpr mode_t kLogMode = 0640;

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

ServeLog::ServeLog(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) fd_ = open(path_);
}

ServeLog::~ServeLog() {
    if (fd_ >= 0) ::close(fd_);
}

int ServeLog::open(const std::string& path) {
    // O_NONBLOCK: a FIFO put in the log's place is refused, not waited on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          kLogMode);
    if (fd < 0) {
        if (errno == ELOOP)
            throw ServeLogRefused("--log " + path + ": a symbolic link; the log is never written through one");
        if (errno == ENXIO) throw ServeLogRefused("--log " + path + ": a FIFO; the log is written only to a regular file");
        throw ServeLogRefused("--log " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ServeLogRefused("--log " + path + ": not a regular file; the log is written only to a regular file");
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

void ServeLog::reopen() {
    if (path_.empty()) return;
    try {
        const int fd = open(path_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    } catch (const ServeLogRefused& e) {
        std::cerr << "tarnhost serve: " << terminalSafe(e.what()) << " (the log stays where it was)" << std::endl;
    }
}

void ServeLog::write(const std::string& line) const {
    const std::string text = timestamp(std::time(nullptr)) + " " + terminalSafe(line) + "\n";
    // The file first: a line seen on standard output is in the file already.
    if (fd_ >= 0) writeAll(fd_, text);
    std::cout.flush();
    writeAll(STDOUT_FILENO, text);
}

std::string ServeLog::timestamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

}  // namespace tarn
