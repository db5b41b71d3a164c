// Drive C: of the stand-in host over a directory of this machine: backslash
// paths, case-insensitive 8.3 names, DOS attributes and packed dates and times.
// The read-only attribute is the file's owner write bit, so it shows on this
// machine too; hidden, system and archive are kept here per file.
//
// The drive never reaches outside its root directory: a symbolic link is
// followed only when it ends inside the root, and anything else that is not a
// regular file or a directory (a link leading out of the tree, nowhere or round
// in a loop; a FIFO, a device, a socket) is absent to DOS: not found, not
// listed, not opened. A name held by such an entry cannot be created either,
// and a mode is never changed through a link.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/dos/DosName.h"

namespace tarn {

// DOS error codes (INT 21h), as the services report them.
enum DosError : std::uint16_t {
    kDosOk = 0,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosAccessDenied = 5,
    kDosNoMoreFiles = 18,
};

enum DosAttributeBit : std::uint8_t {
    kDosReadOnly = 0x01,
    kDosHidden = 0x02,
    kDosSystem = 0x04,
    kDosVolume = 0x08,
    kDosDirectory = 0x10,
    kDosArchive = 0x20,
};

struct DosEntry {
    DosName::Fcb name{};
    std::filesystem::path host;
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;   // hour * 2048 + minute * 32 + second / 2
    std::uint16_t date = 0;   // (year - 1980) * 512 + month * 32 + day
    std::uint32_t size = 0;
};

class DosFileSystem {
public:
    explicit DosFileSystem(std::filesystem::path driveC);

    struct Lookup {
        std::filesystem::path host;     // valid when error is kDosOk
        std::uint16_t error = kDosOk;
        bool isDirectory = false;
        // For a file not found: the host entry of that name that DOS treats as
        // absent (a link out of the tree, a FIFO, ...), if there is one.
        std::filesystem::path absentEntry;
    };
    // An existing file or directory named by a DOS path ("C:\BBS\X", "\BBS\X",
    // "BBS/X" from the current directory C:\). ".." never leaves the drive.
    Lookup find(std::string_view dosPath) const;
    // Where a new file of that DOS path goes (its directory must exist); an
    // existing entry is found as by find.
    Lookup findForCreate(std::string_view dosPath) const;

    struct Search {
        std::filesystem::path directory;   // the host directory searched
        bool isRoot = false;
        DosName::Fcb pattern{};
        std::uint16_t error = kDosOk;
    };
    // The directory and wildcard pattern of a find-first path.
    Search splitSearch(std::string_view dosPattern) const;
    // The entries DOS would list in a directory, "." and ".." first outside the
    // root, then the visible names in name order.
    std::vector<DosEntry> list(const std::filesystem::path& directory, bool isRoot) const;
    // Those of them a find-first of pattern can return, in the same order: for
    // a name without wildcards the one entry find gives, without reading the
    // directory; otherwise all of them.
    std::vector<DosEntry> list(const std::filesystem::path& directory, bool isRoot, const DosName::Fcb& pattern) const;
    // The entry of one existing host path (its attributes, stamp and size).
    DosEntry entryOf(const std::filesystem::path& host) const;

    std::uint8_t attributes(const std::filesystem::path& host) const;
    // Sets read-only through the owner write bit and keeps hidden, system and
    // archive; the directory and volume bits cannot be set (access denied).
    std::uint16_t setAttributes(const std::filesystem::path& host, std::uint8_t attributes);
    // Removes a file as DOS does: not a directory, not read-only.
    std::uint16_t remove(std::string_view dosPath);
    // Forgets the hidden, system and archive bits of a file removed otherwise.
    void forget(const std::filesystem::path& host) { keptBits_.erase(host); }

    const std::filesystem::path& root() const { return root_; }
    // The DOS packed time and date of a Unix time, in local time, held to the
    // range DOS can show (1980 to 2107).
    static void packTime(std::int64_t unixSeconds, std::uint16_t& time, std::uint16_t& date);

private:
    struct Walk {
        std::string directory;   // last existing directory
        bool isRoot = true;
        std::string last;                  // the final component as written
        std::uint16_t error = kDosOk;
    };
    Walk walkToParent(std::string_view dosPath) const;
    // The host entry of a directory whose 8.3 name is fcb, or empty.
    // With usableOnly false, an absent entry (see above) of that name is found too.
    std::string findChild(const std::string& directory, const DosName::Fcb& fcb, bool usableOnly = true) const;
    enum class Kind { Missing, File, Directory, Absent };
    // What an entry of the tree is to DOS; for a file or a directory, seen
    // (when given) gets its status, a link's that of its target.
    Kind kindOf(const char* host, struct stat* seen = nullptr) const;
    std::uint8_t attributesOf(const std::filesystem::path& host, const struct stat& st) const;
    DosEntry entryOf(const std::filesystem::path& host, std::string_view name, const struct stat& st) const;

    std::filesystem::path root_;
    std::filesystem::path resolvedRoot_;   // root_ with its links resolved
    std::map<std::filesystem::path, std::uint8_t> keptBits_;   // hidden, system, archive
};

}  // namespace tarn
