#include "tests/serve/ServeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <sstream>

#include "tests/support/ToolProcess.h"

namespace tarn::test {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A session's line: after its date and time, "node N peer ..." at its end, or
// "node N: ..." for one that ended by a signal; not "node N connected: ...".
bool isSessionLine(const std::string& line) {
    static const std::regex session("^[0-9T:+-]+ node [0-9]+(:| peer )");
    return std::regex_search(line, session);
}

}  // namespace

std::string builtTarnhost() { return tarnhostPath().string(); }

ServeProcess::ServeProcess(std::vector<std::string> args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> words{builtTarnhost(), "serve", "--listen", "127.0.0.1:0"};
    words.insert(words.end(), args.begin(), args.end());
    // Made before the fork: other servers' reader threads may be allocating, and
    // the child of a threaded process must not.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    reader_ = std::thread([this, o = out[0], e = err[0]] { readOutput(o, e); });
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    const std::regex webPage("web page on http://127\\.0\\.0\\.1:([0-9]+)/");
    bool web = false;
    for (const std::string& a : args) web = web || a == "--web";
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, kStartLimit, [&] {
        std::smatch m;
        if (std::regex_search(out_, m, listening)) port_ = std::stoi(m[1]);
        if (std::regex_search(out_, m, webPage)) webPort_ = std::stoi(m[1]);
        return (port_ != 0 && (!web || webPort_ != 0)) || outputEnded_;
    });
}

ServeProcess::~ServeProcess() {
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
}

// One thread polls both pipes, so the server cannot block on a full one while the other is being
// read.
void ServeProcess::readOutput(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            const std::lock_guard<std::mutex> hold(lock_);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe is still served.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? out_ : err_).append(chunk, static_cast<std::size_t>(n));
            }
            changed_.notify_all();
        }
    }
    const std::lock_guard<std::mutex> hold(lock_);
    outputEnded_ = true;
    changed_.notify_all();
}

std::vector<std::string> ServeProcess::lines() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return splitLines(out_);
}

std::vector<std::string> ServeProcess::sessionLines() const {
    std::vector<std::string> sessions;
    for (const std::string& line : lines())
        if (isSessionLine(line)) sessions.push_back(line);
    return sessions;
}

bool ServeProcess::waitForSessions(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    std::size_t n = 0;
    changed_.wait_for(hold, limit, [&] {
        n = 0;
        for (const std::string& line : splitLines(out_))
            if (isSessionLine(line)) ++n;
        return n >= count || outputEnded_;
    });
    return n >= count;
}

bool ServeProcess::waitForLine(const std::string& text, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, [&] { return out_.find(text) != std::string::npos || outputEnded_; }) &&
           out_.find(text) != std::string::npos;
}

int ServeProcess::stop(int signal, std::chrono::seconds limit) {
    if (pid_ <= 0 || reaped_) return -1;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // waitpid has no time limit of its own, hence the polling every 20 ms.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
            if (reader_.joinable()) reader_.join();
            return -1;
        }
        ::usleep(20'000);
    }
    reaped_ = true;
    // After the join, lines() and errors() hold the server's complete output.
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServeProcess::errors() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return err_;
}

}  // namespace tarn::test
