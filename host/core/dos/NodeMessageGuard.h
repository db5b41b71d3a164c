// The node message files the plug-in reads (node<N>.ra in the directories the
// setup names), each shown once whatever other nodes write meanwhile.
//
// For each one the guard notes the file the plug-in first opened (its inode
// and its size then), the bytes that first open handed to the plug-in (how
// many and their check value) and whether it read them to the end. Every read
// of that file ends at the size it had when first opened: what arrives later
// is the next message, not part of this one. When the plug-in deletes the
// file, and when the main entry ends having kept a file it read to its end,
// the guard takes the writers' lock (the whole-file open file description lock
// that tarnhost send appends under) for that moment only, with a bounded wait,
// and takes away exactly the bytes shown if they are still the file's first
// bytes, keeping what was written after them as the next message; a file that
// is no longer the one read (another inode, other first bytes) is left whole,
// and so is one whose lock is not had in time (shown again, never lost).
//
// What was written after the bytes shown goes into a new file beside it,
// which is renamed onto the node message file only when it is whole on disk:
// a crash before the rename leaves the old file as it was, after it the new
// one. A writer that opened the old file before the rename and waits for its
// lock must look again once it has it (tarnhost send does: the inode at the
// name is no longer the one it locked).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/dos/HostFiles.h"

namespace tarn {

class DosFileSystem;

// What became of one node message file the plug-in opened in a main entry.
struct NodeMessageFate {
    enum class Outcome {
        Untouched,          // not read to its end and closed: left as it was
        Deleted,            // the bytes shown were all of it: deleted
        ShownPartRemoved,   // the bytes shown taken away; keptBytes written after them kept
        Replaced,           // another file, or other first bytes, than those shown: kept whole
        Gone,               // no longer there when the plug-in deleted it
        LockBusy,           // the writers' lock was not had in time: kept whole
        DeletedWithoutLock, // no locks on its file system; the bytes shown were all of it: deleted
        KeptWithoutLock,    // no locks on its file system and more than the bytes shown: kept whole
        Failed,             // the removal failed (problem): kept whole
    };
    std::string dosPath;              // as the setup names it
    std::uintmax_t sizeAtOpen = 0;    // the size when the plug-in first opened it
    std::uintmax_t shownBytes = 0;    // the bytes the first open handed to the plug-in
    bool readToEnd = false;           // up to sizeAtOpen (or the end the file had then)
    bool deleteAsked = false;         // the plug-in unlinked it
    Outcome outcome = Outcome::Untouched;
    std::uintmax_t keptBytes = 0;     // the file's size afterwards, when it is there
    std::string problem;              // why the removal failed
};

class NodeMessageGuard {
public:
    // How long the guard waits for the writers' lock: a writer holds it only
    // while it appends a message.
    static constexpr std::chrono::milliseconds kLockPatience{2000};

    NodeMessageGuard(DosFileSystem& files, std::vector<std::string> dosPaths);

    // A main entry (or any entry) starts: nothing is known of its reads yet.
    void beginEntry();
    // A file opened for reading: the pass to follow its reads when it is one
    // of the node message files.
    std::optional<ReadPass> opened(const std::filesystem::path& host, std::FILE* stream);
    // A file is closed: what its pass handed out, if it was the first.
    void closed(OpenFile& file);
    // The plug-in unlinks host: the DOS result when it is a node message file
    // the plug-in opened in this entry, else nothing (an ordinary removal).
    std::optional<std::uint16_t> remove(const std::filesystem::path& host);
    // The plug-in's unlink of host failed before it reached the file (an
    // injected failure): a node message file stays as it is.
    void keepWhole(const std::filesystem::path& host);
    // The main entry ended (returned, or was ended by a fault or a hang-up):
    // each file read to its end, closed and not deleted is taken away as far
    // as it was shown.
    void entryEnded();
    std::vector<NodeMessageFate> fates() const;

private:
    struct Record {
        NodeMessageFate fate;
        std::filesystem::path host;
        dev_t device = 0;
        ino_t inode = 0;
        std::uint32_t check = 0;     // crc32 of the bytes shown
        bool showingDone = false;    // the first open was closed
        bool settled = false;        // taken away or left for good
    };
    Record* recordOf(const std::filesystem::path& host);
    // Takes away the bytes shown, under the writers' lock; the outcome.
    void takeAwayShown(Record& r);

    DosFileSystem& files_;
    std::vector<std::string> dosPaths_;
    std::vector<Record> records_;
};

}  // namespace tarn
