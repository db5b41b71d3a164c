#include "tests/support/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "host/session/Session.h"

namespace tarn::test {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kChildSetupFailed = 127;

[[noreturn]] void execChild(const ToolRequest& request, int outWrite, int errWrite) {
    const std::string input = request.standardInput ? request.standardInput->string() : "/dev/null";
    const int in = ::open(input.c_str(), O_RDONLY | O_NONBLOCK);
    if (in < 0) ::_exit(kChildSetupFailed);
    // Blocking again, as a shell would leave it (O_NONBLOCK only kept a FIFO's open from waiting).
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    ::dup2(in, STDIN_FILENO);
    ::dup2(outWrite, STDOUT_FILENO);
    ::dup2(errWrite, STDERR_FILENO);
    if (!request.workingDirectory.empty() && ::chdir(request.workingDirectory.c_str()) != 0) ::_exit(kChildSetupFailed);
    for (const auto& [name, value] : request.environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> words{request.program.string()};
    words.insert(words.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(kChildSetupFailed);
}

bool drain(int fd, std::string& into) {
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

ToolOutcome runTool(const ToolRequest& request) {
    ToolOutcome outcome;
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        execChild(request, outPipe[1], errPipe[1]);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.watchdogSeconds);
    bool signalSent = request.signalOnOutput == 0;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, kPollMilliseconds) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                if (!drain(fds[i].fd, *sinks[i])) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        if (!signalSent && (!request.signalWhen || request.signalWhen())) {
            ::kill(child, request.signalOnOutput);
            signalSent = true;
        }
        if (!outcome.killedByWatchdog && std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            outcome.killedByWatchdog = true;
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.peakMemoryKiB = usage.ru_maxrss;
    return outcome;
}

std::filesystem::path tarnhostPath() {
    return PluginPaths::product().image.parent_path().parent_path() / "tools" / "tarnhost";
}

std::filesystem::path twlcPath() { return tarnhostPath().parent_path() / "twlc" / "twlc"; }

}  // namespace tarn::test
