#include "host/core/dos/DosFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr char kSlash = '/';
constexpr std::string_view kSeparators = "\\/";   // DOS's and the host's
constexpr char kColon = ':';
constexpr char kDriveLetter = 'C';
constexpr std::uint8_t kKeptBits = kDosHidden | kDosSystem | kDosArchive;
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;

// The root as the file system names it, so that resolved paths compare with it.
fs::path resolvedRoot(const fs::path& root) {
    char* resolved = ::realpath(root.c_str(), nullptr);
    if (resolved == nullptr) return root;
    fs::path path(resolved);
    std::free(resolved);
    return path;
}

// directory / name as std::filesystem::path joins them, without building a
// path's list of components on every step of every lookup.
std::string joined(const std::string& directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path = directory;
    if (!path.empty() && path.back() != kSlash) path += kSlash;
    path += name;
    return path;
}

bool isWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;   // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// Calls f with each name in a host directory but "." and "..": readdir itself,
// which costs a fraction of a directory_iterator's allocations on every open.
template <typename F>
void forEachName(const char* directory, F&& f) {
    DIR* dir = ::opendir(directory);
    if (dir == nullptr) return;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (name == "." || name == "..") continue;
        f(name);
    }
    ::closedir(dir);
}

}  // namespace

DosFileSystem::DosFileSystem(fs::path driveC) : root_(std::move(driveC)), resolvedRoot_(resolvedRoot(root_)) {}

DosFileSystem::Kind DosFileSystem::kindOf(const char* host, struct stat* seen) const {
    struct stat own {};
    if (::lstat(host, &own) != 0) return Kind::Missing;
    struct stat st = own;   // what the entry is; for a link, what it leads to
    if (S_ISLNK(own.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(host, ec);   // fails for a link to nowhere or a loop
        if (ec || !isWithin(target, resolvedRoot_)) return Kind::Absent;
        if (::stat(host, &st) != 0) return Kind::Absent;
    }
    if (seen != nullptr) *seen = st;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Directory;
    return Kind::Absent;
}

std::string DosFileSystem::findChild(const std::string& directory, const DosName::Fcb& fcb, bool usableOnly) const {
    // Every host name of one 8.3 name spells it with some letters in lower case
    // (or, without an extension, adds a final dot), so the upper-case spelling
    // sorts first: when it is there and counts, it is the one the listing below
    // chooses, found without reading the directory.
    std::string spelled = joined(directory, DosName::display(fcb));
    const Kind spelledKind = kindOf(spelled.c_str());
    if (spelledKind == Kind::File || spelledKind == Kind::Directory || (!usableOnly && spelledKind == Kind::Absent))
        return spelled;
    std::string best;
    std::size_t bestNameAt = 0;
    forEachName(directory.c_str(), [&](std::string_view name) {
        const auto own = DosName::fromHostName(name);
        if (!own || *own != fcb || (!best.empty() && name >= std::string_view(best).substr(bestNameAt))) return;
        std::string candidate = joined(directory, name);
        const Kind kind = kindOf(candidate.c_str());
        if (kind == Kind::Missing || (usableOnly && kind == Kind::Absent)) return;
        best = std::move(candidate);
        bestNameAt = best.size() - name.size();
    });
    return best;
}

DosFileSystem::Walk DosFileSystem::walkToParent(std::string_view dosPath) const {
    Walk walk;
    walk.directory = root_.native();
    if (dosPath.size() >= 2 && dosPath[1] == kColon) {
        if (std::toupper(static_cast<unsigned char>(dosPath[0])) != kDriveLetter) {
            walk.error = kDosPathNotFound;
            return walk;
        }
        dosPath.remove_prefix(2);
    }
    const std::size_t lastAt = dosPath.find_last_of(kSeparators);
    walk.last = lastAt == std::string_view::npos ? dosPath : dosPath.substr(lastAt + 1);
    std::string_view parents = lastAt == std::string_view::npos ? std::string_view() : dosPath.substr(0, lastAt + 1);
    std::vector<std::size_t> depths;   // where each directory below the root ends in walk.directory
    while (!parents.empty()) {
        const std::size_t end = parents.find_first_of(kSeparators);
        const std::string_view part = parents.substr(0, end);
        parents.remove_prefix(end + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!depths.empty()) {
                depths.pop_back();
                walk.directory.resize(depths.empty() ? root_.native().size() : depths.back());
            }
            continue;
        }
        const auto fcb = DosName::parse(part, false);
        std::string child = fcb ? findChild(walk.directory, *fcb) : std::string();
        if (child.empty() || kindOf(child.c_str()) != Kind::Directory) {
            walk.error = kDosPathNotFound;
            walk.directory = root_.native();
            return walk;
        }
        walk.directory = std::move(child);
        depths.push_back(walk.directory.size());
    }
    if (walk.last == "..") {
        if (!depths.empty()) {
            depths.pop_back();
            walk.directory.resize(depths.empty() ? root_.native().size() : depths.back());
        }
        walk.last = ".";
    }
    walk.isRoot = depths.empty();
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
    std::string child = fcb ? findChild(walk.directory, *fcb) : std::string();
    if (child.empty()) {
        result.error = kDosFileNotFound;
        if (fcb) result.absentEntry = findChild(walk.directory, *fcb, false);
        return result;
    }
    result.isDirectory = kindOf(child.c_str()) == Kind::Directory;
    result.host = std::move(child);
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
    found.host = joined(walk.directory, DosName::display(*fcb));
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
    time = static_cast<std::uint16_t>(parts.tm_hour * 2048 + parts.tm_min * 32 + std::min(parts.tm_sec, 59) / 2);
    date = static_cast<std::uint16_t>((year - kFirstDosYear) * 512 + (parts.tm_mon + 1) * 32 + parts.tm_mday);
}

std::uint8_t DosFileSystem::attributes(const fs::path& host) const {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return 0;
    return attributesOf(host, st);
}

std::uint8_t DosFileSystem::attributesOf(const fs::path& host, const struct stat& st) const {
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
    const Kind kind = kindOf(host.c_str());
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
    if (found.isDirectory || (attributes(found.host) & kDosReadOnly)) return kDosAccessDenied;
    std::error_code ec;
    if (!fs::remove(found.host, ec)) return kDosAccessDenied;
    keptBits_.erase(found.host);
    return kDosOk;
}

DosEntry DosFileSystem::entryOf(const fs::path& host) const {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        DosEntry entry;
        entry.host = host;
        const auto fcb = DosName::fromHostName(host.filename().string());
        if (fcb) entry.name = *fcb;
        return entry;
    }
    return entryOf(host, host.filename().string(), st);
}

DosEntry DosFileSystem::entryOf(const fs::path& host, std::string_view name, const struct stat& st) const {
    DosEntry entry;
    entry.host = host;
    const auto fcb = DosName::fromHostName(name);
    if (fcb) entry.name = *fcb;
    packTime(st.st_mtime, entry.time, entry.date);
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint32_t>(st.st_size);
    entry.attributes = attributesOf(host, st);
    return entry;
}

std::vector<DosEntry> DosFileSystem::list(const fs::path& directory, bool isRoot) const {
    std::vector<DosEntry> entries;
    forEachName(directory.c_str(), [&](std::string_view name) {
        if (!DosName::fromHostName(name)) return;
        const std::string host = joined(directory.native(), name);
        struct stat st {};
        const Kind kind = kindOf(host.c_str(), &st);
        if (kind != Kind::File && kind != Kind::Directory) return;
        entries.push_back(entryOf(host, name, st));
    });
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

std::vector<DosEntry> DosFileSystem::list(const fs::path& directory, bool isRoot, const DosName::Fcb& pattern) const {
    if (DosName::hasWildcards(pattern) || pattern == DosName::dotEntry(false) || pattern == DosName::dotEntry(true))
        return list(directory, isRoot);
    std::vector<DosEntry> entries;
    const std::string host = findChild(directory.native(), pattern);
    if (!host.empty()) entries.push_back(entryOf(host));
    return entries;
}

}  // namespace tarn
