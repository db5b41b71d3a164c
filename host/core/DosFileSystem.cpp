#include "host/core/DosFileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr char kBackslash = '\\';
constexpr char kSlash = '/';
constexpr char kColon = ':';
constexpr char kDriveLetter = 'C';
constexpr std::uint8_t kKeptBits = kDosHidden | kDosSystem | kDosArchive;
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;

bool isSeparator(char c) { return c == kBackslash || c == kSlash; }

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (isSeparator(c)) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// The root as the file system names it, so that resolved paths compare with it.
fs::path resolvedRoot(const fs::path& root) {
    std::error_code ec;
    fs::path resolved = fs::canonical(root, ec);
    return ec ? root : resolved;
}

// Compares whole components, so /srv/c2 is not taken to be within /srv/c, as a string prefix test
// would have it.
bool isWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;   // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

}  // namespace

DosFileSystem::DosFileSystem(fs::path driveC) : root_(std::move(driveC)), resolvedRoot_(resolvedRoot(root_)) {}

DosFileSystem::Kind DosFileSystem::kindOf(const fs::path& host) const {
    struct stat own {};
    if (::lstat(host.c_str(), &own) != 0) return Kind::Missing;
    if (S_ISLNK(own.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(host, ec);   // fails for a link to nowhere or a loop
        if (ec || !isWithin(target, resolvedRoot_)) return Kind::Absent;
    }
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return Kind::Absent;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Directory;
    return Kind::Absent;
}

fs::path DosFileSystem::findChild(const fs::path& directory, const DosName::Fcb& fcb, bool usableOnly) const {
    std::error_code ec;
    fs::path best;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        const auto own = DosName::fromHostName(name);
        if (!own || *own != fcb || (!best.empty() && name >= best.filename().string())) continue;
        const Kind kind = kindOf(entry.path());
        if (kind == Kind::Missing || (usableOnly && kind == Kind::Absent)) continue;
        best = entry.path();
    }
    return best;
}

DosFileSystem::Walk DosFileSystem::walkToParent(std::string_view dosPath) const {
    Walk walk;
    walk.directory = root_;
    if (dosPath.size() >= 2 && dosPath[1] == kColon) {
        if (std::toupper(static_cast<unsigned char>(dosPath[0])) != kDriveLetter) {
            walk.error = kDosPathNotFound;
            return walk;
        }
        dosPath.remove_prefix(2);
    }
    std::vector<std::string> parts = components(dosPath);
    walk.last = parts.back();
    parts.pop_back();
    std::vector<fs::path> stack;   // directories below the root
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        const auto fcb = DosName::parse(part, false);
        const fs::path here = stack.empty() ? root_ : stack.back();
        const fs::path child = fcb ? findChild(here, *fcb) : fs::path();
        if (child.empty() || kindOf(child) != Kind::Directory) {
            walk.error = kDosPathNotFound;
            return walk;
        }
        stack.push_back(child);
    }
    if (walk.last == "..") {
        if (!stack.empty()) stack.pop_back();
        walk.last = ".";
    }
    walk.directory = stack.empty() ? root_ : stack.back();
    walk.isRoot = stack.empty();
    return walk;
}

DosFileSystem::Lookup DosFileSystem::find(std::string_view dosPath) const {
    Lookup result;
    const Walk walk = walkToParent(dosPath);
    if (walk.error != kDosOk) {
        result.error = walk.error;
        return result;
    }
    if (walk.last.empty() || walk.last == ".") {
        // "C:\BBS\" or "C:\BBS\." names the directory itself.
        result.host = walk.directory;
        result.isDirectory = true;
        return result;
    }
    const auto fcb = DosName::parse(walk.last, false);
    const fs::path child = fcb ? findChild(walk.directory, *fcb) : fs::path();
    if (child.empty()) {
        result.error = kDosFileNotFound;
        if (fcb) result.absentEntry = findChild(walk.directory, *fcb, false);
        return result;
    }
    result.host = child;
    result.isDirectory = kindOf(child) == Kind::Directory;
    return result;
}

DosFileSystem::Lookup DosFileSystem::findForCreate(std::string_view dosPath) const {
    Lookup found = find(dosPath);
    if (found.error != kDosFileNotFound) return found;
    const Walk walk = walkToParent(dosPath);
    const auto fcb = DosName::parse(walk.last, false);
    if (!fcb) {
        found.error = kDosPathNotFound;
        return found;
    }
    // A link out of the tree, a FIFO or a device holds the name: creating the
    // file would write through it.
    if (!found.absentEntry.empty()) {
        found.error = kDosAccessDenied;
        return found;
    }
    found.host = walk.directory / DosName::display(*fcb);
    found.error = kDosOk;
    return found;
}

DosFileSystem::Search DosFileSystem::splitSearch(std::string_view dosPattern) const {
    Search search;
    const Walk walk = walkToParent(dosPattern);
    search.error = walk.error;
    if (walk.error != kDosOk) return search;
    search.directory = walk.directory;
    search.isRoot = walk.isRoot;
    // "C:\BBS\" searches for nothing, as DOS finds no file by an empty name.
    const auto fcb = walk.last == "." ? std::optional<DosName::Fcb>(DosName::dotEntry(false))
                                       : DosName::parse(walk.last, true);
    if (!fcb) search.error = kDosFileNotFound;
    else search.pattern = *fcb;
    return search;
}

void DosFileSystem::packTime(std::int64_t unixSeconds, std::uint16_t& time, std::uint16_t& date) {
    std::tm parts{};
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    localtime_r(&t, &parts);
    int year = parts.tm_year + 1900;
    // Times outside the DOS range are clamped to its first or last moment. Clearing parts first
    // gives midnight in January, as tm_mon counts from 0.
    if (year < kFirstDosYear) {
        parts = std::tm{};
        parts.tm_mday = 1;
        year = kFirstDosYear;
    } else if (year > kLastDosYear) {
        parts = std::tm{};
        parts.tm_mon = 11;
        parts.tm_mday = 31;
        parts.tm_hour = 23;
        parts.tm_min = 59;
        parts.tm_sec = 58;
        year = kLastDosYear;
    }
    // Five bits of hour, six of minute, five of seconds halved: 13:45:30 gives 26624 + 1440 + 15 =
    // 28079. A leap second counts as 59, since 60 would give 30, beyond DOS's 0 to 29.
    time = static_cast<std::uint16_t>(parts.tm_hour * 2048 + parts.tm_min * 32 + std::min(parts.tm_sec, 59) / 2);
    date = static_cast<std::uint16_t>((year - kFirstDosYear) * 512 + (parts.tm_mon + 1) * 32 + parts.tm_mday);
}

std::uint8_t DosFileSystem::attributes(const fs::path& host) const {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return 0;
    const bool directory = S_ISDIR(st.st_mode);
    std::uint8_t attrs = directory ? kDosDirectory : kDosArchive;
    if (!directory && (st.st_mode & S_IWUSR) == 0) attrs |= kDosReadOnly;
    const auto kept = keptBits_.find(host);
    if (kept != keptBits_.end()) attrs = static_cast<std::uint8_t>((attrs & ~kKeptBits) | kept->second);
    if (directory) attrs &= static_cast<std::uint8_t>(~kDosArchive);
    return attrs;
}

std::uint16_t DosFileSystem::setAttributes(const fs::path& host, std::uint8_t attrs) {
    if (attrs & (kDosDirectory | kDosVolume)) return kDosAccessDenied;
    const Kind kind = kindOf(host);
    if (kind == Kind::Missing || kind == Kind::Absent) return kDosFileNotFound;
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return kDosFileNotFound;
    if (kind == Kind::File) {
        const mode_t mode = (attrs & kDosReadOnly) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
        struct stat own {};
        const bool link = ::lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        // chmod would change the link's target; the attribute may only stay as it is.
        if (link && mode != st.st_mode) return kDosAccessDenied;
        if (!link && mode != st.st_mode && ::chmod(host.c_str(), mode & 07777) != 0) return kDosAccessDenied;
    }
    keptBits_[host] = attrs & kKeptBits;
    return kDosOk;
}

std::uint16_t DosFileSystem::remove(std::string_view dosPath) {
    // A link in the tree is removed itself; its target stays.
    const Lookup found = find(dosPath);
    if (found.error != kDosOk) return found.error;
    // The read-only test is needed because the host allows a deletion by the directory's
    // permissions, not the file's.
    if (found.isDirectory || (attributes(found.host) & kDosReadOnly)) return kDosAccessDenied;
    std::error_code ec;
    if (!fs::remove(found.host, ec)) return kDosAccessDenied;
    // Otherwise a later file of the same name would inherit the old bits.
    keptBits_.erase(found.host);
    return kDosOk;
}

DosEntry DosFileSystem::entryOf(const fs::path& host) const {
    DosEntry entry;
    entry.host = host;
    const auto fcb = DosName::fromHostName(host.filename().string());
    if (fcb) entry.name = *fcb;
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0) {
        packTime(st.st_mtime, entry.time, entry.date);
        entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint32_t>(st.st_size);
    }
    entry.attributes = attributes(host);
    return entry;
}

std::vector<DosEntry> DosFileSystem::list(const fs::path& directory, bool isRoot) const {
    std::vector<DosEntry> entries;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(directory, ec)) {
        const std::string name = item.path().filename().string();
        if (!DosName::fromHostName(name)) continue;
        const Kind kind = kindOf(item.path());
        if (kind != Kind::File && kind != Kind::Directory) continue;
        entries.push_back(entryOf(item.path()));
    }
    std::sort(entries.begin(), entries.end(),
              [](const DosEntry& a, const DosEntry& b) {
                  return a.name != b.name ? a.name < b.name : a.host.filename() < b.host.filename();
              });
    // Two host names that differ only in case: DOS sees the first.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const DosEntry& a, const DosEntry& b) { return a.name == b.name; }),
                  entries.end());
    if (!isRoot) {
        DosEntry self = entryOf(directory);
        self.name = DosName::dotEntry(false);
        DosEntry parent = self;
        parent.name = DosName::dotEntry(true);
        entries.insert(entries.begin(), {self, parent});
    }
    return entries;
}

}  // namespace tarn
