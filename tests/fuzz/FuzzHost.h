// What every plug-in fuzz target shares: one in-process host for all the inputs
// of a process. The temporary drive and the host's view of the plug-in's memory
// are made once, as making them (a directory tree, the process's stack from
// /proc/self/maps) costs more than a short input's whole run; each input gets
// a fresh HostCore over them, with the call log off (nobody reads it), and the
// plug-in's screen state back at its start, so that each input runs alone.
#pragma once
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "host/native/NativeMemory.h"
#include "host/native/NativeServices.h"
#include "host/session/InProcessHost.h"
#include "terminal/ScreenState.h"
#include "tests/support/TempDrive.h"

namespace tarn::fuzz {

inline BbsSetup quietSetup() {
    BbsSetup setup;
    setup.host.keepCallLog = false;
    return setup;
}

inline std::string bytesOf(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline void freshScreenState() { terminal::screenState() = terminal::kInitialScreenState; }

class FuzzHost {
public:
    static FuzzHost& instance() {
        static FuzzHost host;
        return host;
    }

    // The one drive C: of every run. A run writes the files it reads; the
    // plug-in makes none, so nothing of an earlier input is left to be read.
    const test::TempDrive& drive() const { return drive_; }

    // Writes an input file of the drive ("LANG\\ENGLISH.TWL") as TempDrive::write
    // does, through one open and write rather than a stream, its directories
    // made at its first write.
    void write(const std::string& relative, const std::uint8_t* data, std::size_t size) {
        auto known = paths_.find(relative);
        if (known == paths_.end()) {
            const std::filesystem::path host = drive_.hostPath(relative);
            std::filesystem::create_directories(host.parent_path());
            known = paths_.emplace(relative, host.string()).first;
        }
        const int fd = ::open(known->second.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot write " + known->second);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        if (done != size) throw std::runtime_error("cannot write " + known->second);
    }

    // Copies a directory of this machine into the drive as relative ("TXT"):
    // files that every input reads and none changes, laid out once.
    void copyIn(const std::filesystem::path& from, const std::string& relative) {
        const std::filesystem::path to = drive_.hostPath(relative);
        std::filesystem::create_directories(to);
        std::filesystem::copy(from, to,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    // Runs f as the host runs an entry, against a fresh core for the setup (its
    // driveC is the drive), with the screen state at its start. A HostFault in
    // a service call ends f; the host's blocks are given back either way.
    template <typename F>
    void run(BbsSetup setup, F&& f) {
        setup.host.driveC = drive_.root();
        freshScreenState();
        {
            InProcessHost host(setup, LinkedPlugin::linked(), memory_);
            try {
                NativeServices::runGuarded(std::forward<F>(f));
            } catch (const HostFault&) {
                // A caller who ran out of keys or a bad pointer: a result, not a crash.
            }
        }
        memory_.releaseHostBlocks();
    }

private:
    FuzzHost() : drive_(driveParent()), memory_(LinkedPlugin::linked().segmentBases) {}

    // A run rewrites the drive's input files: in memory where the machine has
    // a shared-memory file system, since truncating a file on a disk's file
    // system flushes it and costs more than the run.
    static std::filesystem::path driveParent() {
        std::error_code ec;
        const std::filesystem::path shared("/dev/shm");
        if (std::filesystem::is_directory(shared, ec) && ::access(shared.c_str(), W_OK | X_OK) == 0) return shared;
        return std::filesystem::temp_directory_path();
    }

    test::TempDrive drive_;
    std::map<std::string, std::string> paths_;   // relative -> host path, directories made
    NativeMemory memory_;
};

}  // namespace tarn::fuzz
