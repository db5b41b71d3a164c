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

// The longest a silent child delays the next check of signalWhen and the deadline.
constexpr int kPollMilliseconds = 50;
// Reported as an ordinary exitCode, so a tool that itself exits with 127 looks the same.
constexpr int kChildSetupFailed = 127;

// Everything the child needs, made before the fork: a test may run tools from
// several threads at once, and a child of a threaded process must not allocate
// (another thread may have held the allocator's lock at the fork), so the child
// only opens, duplicates, changes directory and executes.
struct ChildPlan {
    std::string input;
    std::vector<std::string> words;    // the program, then its arguments
    std::vector<std::string> settings; // NAME=VALUE, this process's with the request's
    // Pointers into words and settings: those vectors must not change once these are filled, and a
    // copied plan would still point into the original.
    std::vector<char*> argv, envp;

    explicit ChildPlan(const ToolRequest& request)
        : input(request.standardInput ? request.standardInput->string() : "/dev/null") {
        words.push_back(request.program.string());
        words.insert(words.end(), request.args.begin(), request.args.end());
        // Inherited names that the request sets are dropped: with X=1 here and X=2 requested, the
        // child gets X=2 alone.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string setting = *e;
            const std::string name = setting.substr(0, setting.find('='));
            if (request.environment.count(name) == 0) settings.push_back(setting);
        }
        for (const auto& [name, value] : request.environment) settings.push_back(name + "=" + value);
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        for (std::string& e : settings) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

[[noreturn]] void execChild(const ChildPlan& plan, const char* workingDirectory, int outWrite, int errWrite) {
    const int in = ::open(plan.input.c_str(), O_RDONLY | O_NONBLOCK);
    if (in < 0) ::_exit(kChildSetupFailed);
    // Blocking again, as a shell would leave it (O_NONBLOCK only kept a FIFO's open from waiting).
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    ::dup2(in, STDIN_FILENO);
    ::dup2(outWrite, STDOUT_FILENO);
    ::dup2(errWrite, STDERR_FILENO);
    // The input is already open, so its relative path is resolved in the parent's directory, but a
    // relative program path is resolved in the new one.
    if (workingDirectory[0] != '\0' && ::chdir(workingDirectory) != 0) ::_exit(kChildSetupFailed);
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    ::_exit(kChildSetupFailed);
}

// One read per call, so a busy stream cannot keep the other or the deadline waiting. False means
// end of file or a failed read.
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
    // Close-on-exec: another thread's child, or a daemon this child starts, never
    // holds them open past this child.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return outcome;
    const ChildPlan plan(request);
    const std::string workingDirectory = request.workingDirectory.string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        execChild(plan, workingDirectory.c_str(), outPipe[1], errPipe[1]);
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
    // An image at /b/plugin/x gives /b/tools/tarnhost, and from it /b/tools/twlc/twlc below.
    return PluginPaths::product().image.parent_path().parent_path() / "tools" / "tarnhost";
}

std::filesystem::path twlcPath() { return tarnhostPath().parent_path() / "twlc" / "twlc"; }

}  // namespace tarn::test
