// Where another node leaves node N's message in a BBS tree, and the append
// itself: node<N>.ra in the directory of DOROZ, else of TARNWICK, as the tree's
// settings give them, found as the plug-in finds it through the DOS drive.
//
// The file is appended to as another writer would: created when absent (whole,
// under another name first, so that it never appears empty or half-written),
// never truncated, never written through a symbolic or hard link, a FIFO or a
// device, and only while tarnhost holds an exclusive lock (fcntl, on the whole
// file), so that two writers that lock cannot interleave their messages. On a
// network file system a file another machine delivers meanwhile (ESTALE) is
// looked at again, as one delivered on this machine is.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/session/Session.h"

namespace tarn {

// The tree or its file cannot take the message (exit code 2).
class NodeMessageDropRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The append itself failed: the file stayed locked, a write failed (exit code 1).
class NodeMessageDropFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NodeMessageDrop {
public:
    // Throws NodeMessageDropRefused when the node has no node message file the
    // plug-in would find: no directory variable set, a directory that is not in
    // the tree, a path too long for the plug-in, a node number it has no file for.
    explicit NodeMessageDrop(const BbsSetup& setup);

    const std::string& variable() const { return variable_; }   // DOROZ or TARNWICK
    const std::string& dosPath() const { return dosPath_; }     // as the plug-in formats it
    const std::filesystem::path& hostPath() const { return host_; }

    struct Appended {
        std::uintmax_t bytesWritten = 0;   // the message, and a line end put before it
        std::uintmax_t fileBytes = 0;      // the file's size afterwards
        bool created = false;
        bool lineEndAdded = false;         // the file did not end with a line end
    };
    // Throws NodeMessageDropRefused for a file that is a link, a special file,
    // read-only or has other hard links; NodeMessageDropFailed when the lock is
    // held elsewhere for longer than a few seconds or a write fails.
    Appended append(std::string_view message) const;

private:
    std::optional<Appended> appendOnce(int directory, const std::string& name, std::string_view message,
                                       int& linkedLooks) const;

    std::string variable_;
    std::string dosPath_;
    std::filesystem::path tree_;
    std::filesystem::path host_;
};

}  // namespace tarn
