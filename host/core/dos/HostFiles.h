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

struct OpenFile {
    std::FILE* stream = nullptr;
    bool text = false;
    bool readable = false;
    bool writable = false;
    bool eof = false;
    bool error = false;    // a read failed (the C library's error indicator)
    unsigned number = 0;   // FILE#n: order of opening in the load, from 1
};

using FileMode = services::FileMode;

class HostFiles {
public:
    // The size of the FILE object the plug-in gets (Borland's large-model FILE).
    static constexpr std::size_t kFileObjectSize = 20;

    ~HostFiles();
    // Opens the host file; the FILE object goes into host memory. 0 on failure.
    Addr open(GuestMemory& memory, const std::filesystem::path& host, const FileMode& mode);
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
};

}  // namespace tarn
