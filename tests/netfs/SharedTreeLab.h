// Two machines that share one network file system, made for one test by
// shared_tree_lab.sh (network namespaces joined by a bridge in a namespace of
// its own, the file system's servers in a third, a FUSE mount of it in each
// machine's), and torn down when the object goes, or by the script's watcher
// when the test process dies first.
//
// A test runs a program on a machine by starting it from inside OnMachine: the
// calling thread's network namespace is the machine's for that scope, so a
// process forked or a socket made there belongs to the machine.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>

namespace tarn::test::netfs {

// GlusterFsDefaults: GlusterFS with the volume's caching options as they come
// and the mount's own timeouts, for the tests of what those break.
enum class SharedFileSystem { GlusterFs, GlusterFsDefaults, MooseFs };

std::string nameOf(SharedFileSystem kind);   // "glusterfs", "glusterfs-defaults", "moosefs"

class SharedTreeLab {
public:
    explicit SharedTreeLab(SharedFileSystem kind);
    ~SharedTreeLab();
    SharedTreeLab(const SharedTreeLab&) = delete;
    SharedTreeLab& operator=(const SharedTreeLab&) = delete;

    // Empty when the lab is up; else why not (a skip says it when the machine
    // lacks FUSE, namespaces or the packages; a failure otherwise).
    const std::string& skipReason() const { return skipReason_; }
    const std::string& failure() const { return failure_; }
    bool up() const { return skipReason_.empty() && failure_.empty(); }

    // The file system as machine 'a' or 'b' mounts it.
    std::filesystem::path mount(char machine) const;
    // The machine's network namespace (/run/netns/NAME).
    const std::string& netns(char machine) const { return machine == 'a' ? netnsA_ : netnsB_; }
    // The pid of the FUSE client that mounts the file system on the machine.
    int fuseClient(char machine) const;

    std::chrono::milliseconds setUpTime() const { return setUp_; }
    // Tears down now (also done by the destructor); the time it took.
    std::chrono::milliseconds tearDown();

private:
    std::filesystem::path parent_;
    std::filesystem::path dir_;
    std::string netnsA_, netnsB_;
    std::string skipReason_, failure_;
    std::chrono::milliseconds setUp_{0};
    bool downDone_ = false;
};

// The calling thread in a machine's network namespace for this scope.
class OnMachine {
public:
    OnMachine(const SharedTreeLab& lab, char machine);
    ~OnMachine();
    OnMachine(const OnMachine&) = delete;
    OnMachine& operator=(const OnMachine&) = delete;

private:
    int home_ = -1;
};

}  // namespace tarn::test::netfs
