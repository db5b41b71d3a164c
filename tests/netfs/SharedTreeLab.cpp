#include "tests/netfs/SharedTreeLab.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/ToolProcess.h"

namespace tarn::test::netfs {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSkipped = 77;
// Generous: a loaded machine starts glusterd slowly.
constexpr int kScriptSeconds = 120;

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

ToolOutcome runScript(const std::vector<std::string>& args) {
    ToolRequest request;
    request.program = TARN_SHARED_TREE_LAB;
    request.args = args;
    request.watchdogSeconds = kScriptSeconds;
    return runTool(request);
}

}  // namespace

std::string nameOf(SharedFileSystem kind) {
    switch (kind) {
        case SharedFileSystem::GlusterFs: return "glusterfs";
        case SharedFileSystem::GlusterFsDefaults: return "glusterfs-defaults";
        case SharedFileSystem::MooseFs: return "moosefs";
    }
    return "?";
}

SharedTreeLab::SharedTreeLab(SharedFileSystem kind) {
    std::string pattern = (fs::temp_directory_path() / "tw-netfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        failure_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    parent_ = pattern;
    dir_ = parent_ / "lab";
    const auto start = Clock::now();
    const ToolOutcome outcome = runScript({"up", nameOf(kind), dir_.string(), std::to_string(::getpid())});
    setUp_ = since(start);
    if (outcome.exitCode == kSkipped) {
        skipReason_ = outcome.out.empty() ? "skipped" : outcome.out;
        while (!skipReason_.empty() && skipReason_.back() == '\n') skipReason_.pop_back();
        return;
    }
    std::istringstream lines(outcome.out);
    std::string word, name, ns, mount;
    while (lines >> word) {
        if (word == "machine" && lines >> name >> ns >> mount) (name == "a" ? netnsA_ : netnsB_) = ns;
        else if (word == "server") lines >> ns;
    }
    if (outcome.exitCode != 0 || netnsA_.empty() || netnsB_.empty())
        failure_ = "shared_tree_lab.sh up " + nameOf(kind) + " failed (exit " + std::to_string(outcome.exitCode) +
                   "): " + outcome.err + outcome.out;
}

SharedTreeLab::~SharedTreeLab() { tearDown(); }

std::chrono::milliseconds SharedTreeLab::tearDown() {
    if (downDone_ || parent_.empty()) return std::chrono::milliseconds(0);
    downDone_ = true;
    const auto start = Clock::now();
    runScript({"down", dir_.string()});
    const auto took = since(start);
    std::error_code ec;
    fs::remove(parent_, ec);   // empty once down removed the lab
    return took;
}

fs::path SharedTreeLab::mount(char machine) const { return dir_ / std::string(1, machine); }

int SharedTreeLab::fuseClient(char machine) const {
    // The FUSE client is the only process in the machine's namespace that
    // the lab started; its pid file is the file system's own.
    for (const fs::path& file : {dir_ / "gluster" / "run" / ("mount-" + std::string(1, machine) + ".pid")}) {
        std::ifstream in(file);
        int pid = 0;
        if (in >> pid) return pid;
    }
    // MooseFS's mfsmount keeps no pid file: the process that mounts the path.
    const std::string wanted = "mfsmount (mounted on: " + mount(machine).string() + ")";
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (text.rfind(wanted, 0) == 0) return std::stoi(pid);
    }
    return -1;
}

OnMachine::OnMachine(const SharedTreeLab& lab, char machine) {
    const std::string self = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/ns/net";
    home_ = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = ::open(lab.netns(machine).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
    if (!entered) throw std::runtime_error("cannot enter the network namespace of machine " + std::string(1, machine));
}

OnMachine::~OnMachine() {
    if (home_ < 0) return;
    ::setns(home_, CLONE_NEWNET);
    ::close(home_);
}

}  // namespace tarn::test::netfs
