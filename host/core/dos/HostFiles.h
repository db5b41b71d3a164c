// The host's open FILE objects: each one a small block in host memory that the
// plug-in holds as its handle, with the stream behind it here. The mode is
// read, and a text-mode file read, as services/ says (FileRules.h, TextMode.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "host/core/Guest.h"
#include "services/FileRules.h"

namespace tarn {

// What the reads of a node message file have handed to the plug-in, for
// NodeMessageGuard: the bytes taken from the file in order from its start,
// counted and checked (crc32) as they go, and the end they may not pass.
struct ReadPass {
    std::size_t record = 0;       // the guard's record of the file
    bool showing = false;         // the first open of the file in the entry: what the caller is shown
    std::uintmax_t limit = 0;     // reads end here: the size at the first open
    std::uintmax_t handed = 0;    // bytes taken, from the start of the file
    std::uint32_t check = 0;      // their crc32
    int held = -1;                // the last byte taken, not yet counted, as it may be put back
    bool inOrder = true;          // no seek since the open
    void countHeld();
};

struct OpenFile {
    std::FILE* stream = nullptr;
    bool text = false;
    bool readable = false;
    bool writable = false;
    bool eof = false;
    bool error = false;    // a read failed (the C library's error indicator)
    unsigned number = 0;   // FILE#n: order of opening in the load, from 1
    std::optional<ReadPass> pass;   // set for a node message file
};

using FileMode = services::FileMode;

class NodeMessageGuard;

class HostFiles {
public:
    // The size of the FILE object the plug-in gets (Borland's large-model FILE).
    static constexpr std::size_t kFileObjectSize = 20;

    ~HostFiles();
    // Opens the host file; the FILE object goes into host memory. 0 on failure.
    // A file opened for reading only gets the guard's pass, if the guard is set.
    Addr open(GuestMemory& memory, const std::filesystem::path& host, const FileMode& mode);
    void setGuard(NodeMessageGuard* guard) { guard_ = guard; }
    // Null for a pointer that is not an open FILE.
    OpenFile* find(Addr file);
    bool close(GuestMemory& memory, Addr file);
    // Closes everything still open (the load is over); returns how many were.
    std::size_t closeAll(GuestMemory& memory);
    std::size_t openCount() const { return files_.size(); }
    void reset();

    // One byte as the mode reads it, or nothing: at the end of the file (which
    // sets the end-of-file flag) or on a read error (which sets the error flag
    // and leaves the end-of-file flag as it was).
    static std::optional<std::uint8_t> readByte(OpenFile& file);

private:
    std::map<Addr, OpenFile> files_;
    unsigned opened_ = 0;
    NodeMessageGuard* guard_ = nullptr;
};

}  // namespace tarn
