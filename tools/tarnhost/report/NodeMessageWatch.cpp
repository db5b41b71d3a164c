#include "tools/tarnhost/report/NodeMessageWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <sstream>
#include <utility>

#include "host/core/CallLog.h"
#include "host/core/dos/DosFileSystem.h"

namespace tarn {

namespace {

constexpr const char* kDirectoryVariables[] = {"DOROZ", "TARNWICK"};

struct KeyName {
    std::uint8_t character;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {0x0D, "Enter"},
    {0x1B, "Escape"},
    {0x08, "Backspace"},
    {0x09, "Tab"},
    {0x20, "Space"},
};
constexpr std::uint8_t kFirstPrintable = 0x21;
constexpr std::uint8_t kLastPrintable = 0x7E;

constexpr const char* kTreatedAsAbsent =
    " is a link out of the tree, a broken link or a special file, which the DOS drive treats as absent";

std::shared_ptr<int> holdOpen(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::shared_ptr<int>(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
}

bool sameDosPath(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string nodeFileName(std::int16_t node) { return "node" + std::to_string(node) + ".ra"; }

std::string bytes(std::uintmax_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Why DOS finds no node message file at dosPath, when the tree holds something
// of that name that it does not take: an entry it treats as absent, a
// directory, or such an entry in place of the message directory.
std::string whyAbsent(const DosFileSystem& files, const std::string& dosPath, const DosFileSystem::Lookup& found) {
    if (found.error == kDosOk && found.isDirectory) return found.host.filename().string() + " is a directory";
    if (!found.absentEntry.empty()) return found.absentEntry.filename().string() + kTreatedAsAbsent;
    if (found.error != kDosPathNotFound) return {};
    const std::string directory = dosPath.substr(0, dosPath.rfind('\\'));
    const DosFileSystem::Lookup parent = files.find(directory);
    if (!parent.absentEntry.empty()) return "the directory " + parent.absentEntry.filename().string() + kTreatedAsAbsent;
    if (parent.error == kDosOk && !parent.isDirectory)
        return "the directory " + parent.host.filename().string() + " is a file";
    return {};
}

}  // namespace

NodeMessageWatch::NodeMessageWatch(const BbsSetup& setup) : driveC_(setup.host.driveC), node_(setup.nodeNumber) {
    const DosFileSystem files(driveC_);
    for (const char* variable : kDirectoryVariables) {
        auto it = setup.host.environment.find(variable);
        if (it == setup.host.environment.end()) continue;
        Candidate c;
        c.variable = variable;
        c.directory = it->second;
        c.dosPath = it->second + "\\" + nodeFileName(node_);
        const DosFileSystem::Lookup found = files.find(c.dosPath);
        if (found.error == kDosOk && !found.isDirectory) {
            std::error_code ec;
            c.sizeBefore = std::filesystem::file_size(found.host, ec);
            c.hostBefore = found.host;
            c.held = holdOpen(found.host);
            if (c.held) ::fstat(*c.held, &c.statBefore);
            // Files beside it that DOS would take for the same name.
            for (const auto& entry : std::filesystem::directory_iterator(found.host.parent_path(), ec)) {
                const std::string name = entry.path().filename().string();
                struct stat st {};
                if (name != found.host.filename().string() && sameDosPath(name, found.host.filename().string()) &&
                    ::stat(entry.path().c_str(), &st) == 0)
                    c.besideBefore.emplace_back(st.st_dev, st.st_ino);
            }
        }
        if (!c.sizeBefore) c.whyAbsent = whyAbsent(files, c.dosPath, found);
        candidates_.push_back(c);
    }
}

DosFileSystem::Lookup NodeMessageWatch::lookNow(const Candidate& c) const {
    return DosFileSystem(driveC_).find(c.dosPath);
}

bool NodeMessageWatch::sameFileNow(const Candidate& c, const DosFileSystem::Lookup& found) {
    if (found.error != kDosOk || found.isDirectory) return false;
    struct stat before {}, now {};
    if (c.held && ::fstat(*c.held, &before) == 0 && ::stat(found.host.c_str(), &now) == 0)
        return before.st_dev == now.st_dev && before.st_ino == now.st_ino;
    std::error_code ec;
    return std::filesystem::equivalent(found.host, c.hostBefore, ec);
}

namespace {

constexpr const char* kShownAgain = ", so it is shown again";

// What the guard did with a file the plug-in showed, in words; empty for a
// file it left as it was.
std::string fateText(const NodeMessageFate& fate, std::optional<std::uintmax_t> sizeNow) {
    using Outcome = NodeMessageFate::Outcome;
    const std::string shown = bytes(fate.shownBytes);
    const std::string arrived =
        sizeNow ? "; a new message arrived after it was shown (" + bytes(*sizeNow) + ")" : std::string();
    const std::string keptWhole = sizeNow ? "kept whole (" + bytes(*sizeNow) + ")" : std::string("kept whole");
    switch (fate.outcome) {
        case Outcome::Untouched: return {};
        case Outcome::Deleted: return "delivered and deleted (" + shown + ")" + arrived;
        case Outcome::DeletedWithoutLock:
            return "delivered and deleted (" + shown + ") without the writers' lock: its file system takes no locks, "
                   "so a message appended at that moment would have gone with it" + arrived;
        case Outcome::ShownPartRemoved:
            return "delivered (" + shown + " shown and taken away); what was written after them while it was "
                   "shown stays as the next message (" + bytes(sizeNow.value_or(fate.keptBytes)) + ")";
        case Outcome::Replaced: return "replaced while shown, " + keptWhole;
        case Outcome::Gone: return "shown (" + shown + "), then removed by another before the plug-in deleted it";
        case Outcome::LockBusy:
            return "shown (" + shown + "), " + keptWhole + ": another writer held its lock for " +
                   std::to_string(NodeMessageGuard::kLockPatience.count() / 1000) + " seconds" + kShownAgain;
        case Outcome::KeptWithoutLock:
            return "shown (" + shown + "), " + keptWhole + ": its file system takes no locks, so what was written "
                   "after the text shown could not be parted from it safely" + kShownAgain;
        case Outcome::Failed: return "shown (" + shown + "), " + keptWhole + ": " + fate.problem + kShownAgain;
    }
    return {};
}

bool listed(const std::vector<std::string>& paths, const std::string& dosPath) {
    for (const std::string& path : paths)
        if (sameDosPath(path, dosPath)) return true;
    return false;
}

}  // namespace

std::string NodeMessageWatch::outcome(const Candidate& c, const PluginFileFacts& facts) const {
    const DosFileSystem::Lookup found = lookNow(c);
    const bool now = found.error == kDosOk && !found.isDirectory;
    std::optional<std::uintmax_t> sizeNow;
    if (now) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(found.host, ec);
        if (!ec) sizeNow = size;
    }
    // Gone from sight is not deleted when the file system itself no longer
    // answers (a network file system's client that died, a link that broke).
    struct stat gone {};
    if (c.sizeBefore && ::lstat(c.hostBefore.c_str(), &gone) != 0 && errno != ENOENT && errno != ENOTDIR)
        return "not known (" + std::string(std::strerror(errno)) + " after the run; " + bytes(*c.sizeBefore) +
               " before it, and never said deleted)";
    // A file of another host name that DOS takes for the same one, there
    // before the run beside the one found (one written since is a new message).
    if (c.sizeBefore && now && found.host.filename() != c.hostBefore.filename() && !sameFileNow(c, found)) {
        struct stat st {};
        bool wasBeside = false;
        if (::stat(found.host.c_str(), &st) == 0)
            for (const auto& [device, inode] : c.besideBefore) wasBeside = wasBeside || (device == st.st_dev && inode == st.st_ino);
        if (wasBeside)
            return "delivered and deleted (" + bytes(*c.sizeBefore) + "); " + found.host.filename().string() +
                   ", of the same DOS name, is still there";
    }
    if (c.sizeBefore) {
        for (const NodeMessageFate& fate : facts.fates) {
            if (!sameDosPath(fate.dosPath, c.dosPath)) continue;
            const std::string text = fateText(fate, sizeNow);
            if (!text.empty()) return text;
        }
    }
    const std::vector<std::string>& opened = facts.opened;
    if (!c.sizeBefore) {
        bool wasOpened = false;
        for (const std::string& path : opened) wasOpened = wasOpened || sameDosPath(path, c.dosPath);
        if (wasOpened && now) return "arrived during the run and was opened by the plug-in; one is there now";
        if (wasOpened) return "arrived during the run, then delivered and deleted";
        if (now) return "appeared during the run";
        if (!c.whyAbsent.empty()) return "not there (" + c.whyAbsent + ")";
        if (const std::optional<std::string> why = missingDirectory(DosFileSystem(driveC_), c.directory))
            return "not there (" + *why + ")";
        return "not there";
    }
    if (sameFileNow(c, found)) {
        struct stat st {};
        const bool unchanged = c.held && ::fstat(*c.held, &st) == 0 && st.st_size == c.statBefore.st_size &&
                               st.st_mtim.tv_sec == c.statBefore.st_mtim.tv_sec &&
                               st.st_mtim.tv_nsec == c.statBefore.st_mtim.tv_nsec;
        if (unchanged || !c.held) return "still there (" + bytes(*c.sizeBefore) + " before the run)";
        return "still there, changed during the run (" + bytes(*c.sizeBefore) + " before, " +
               bytes(static_cast<std::uintmax_t>(st.st_size)) + " now)";
    }
    const bool deleted = listed(facts.deleted, c.dosPath);
    if (now && facts.deletionsKnown && !deleted) return "replaced while shown, kept (" + bytes(sizeNow.value_or(0)) + ")";
    if (now && !facts.deletionsKnown)
        return "replaced during the run: the file there now (" + bytes(sizeNow.value_or(0)) + ") is another";
    std::string line = "delivered and deleted (" + bytes(*c.sizeBefore) + ")";
    if (now) line += "; a new message arrived after it was shown (" + bytes(sizeNow.value_or(0)) + ")";
    if (!now && facts.deletionsKnown && !deleted) line = "removed by another during the run (" + bytes(*c.sizeBefore) + " before the run)";
    return line;
}

std::optional<std::uintmax_t> NodeMessageWatch::deliveredBytes() const {
    for (const Candidate& c : candidates_)
        if (c.sizeBefore && !sameFileNow(c, lookNow(c))) return c.sizeBefore;
    return std::nullopt;
}

std::vector<std::string> NodeMessageWatch::afterRun(const std::vector<std::string>& opened) const {
    PluginFileFacts facts;
    facts.opened = opened;
    return afterRun(facts);
}

std::vector<std::string> NodeMessageWatch::afterRun(const PluginFileFacts& facts) const {
    std::vector<std::string> lines;
    if (candidates_.empty()) {
        lines.push_back("node message file: neither DOROZ nor TARNWICK is set, so node " + std::to_string(node_) +
                        " has no node message directory");
        return lines;
    }
    for (const Candidate& c : candidates_) {
        std::ostringstream line;
        line << "node message file " << c.dosPath << " (" << c.variable << "): " << outcome(c, facts);
        lines.push_back(line.str());
    }
    return lines;
}

std::vector<std::string> NodeMessageWatch::waitingNow() const {
    std::vector<std::string> waiting;
    for (const Candidate& c : candidates_)
        if (c.sizeBefore) waiting.push_back(c.dosPath + " (" + c.variable + "), " + bytes(*c.sizeBefore));
    return waiting;
}

std::optional<std::string> NodeMessageWatch::missingDirectory(const DosFileSystem& drive, const std::string& directory) {
    constexpr char kColon = ':';
    if (directory.size() >= 2 && directory[1] == kColon && std::toupper(static_cast<unsigned char>(directory[0])) != 'C')
        return "drive " + directory.substr(0, 2) + " is none of the host's: drive C: is the tree";
    const DosFileSystem::Lookup found = drive.find(directory.empty() ? std::string("\\") : directory);
    if (found.error == kDosOk && found.isDirectory) return std::nullopt;
    if (!found.absentEntry.empty())
        return directory + " is a link out of the tree, a broken link or a special file, which the DOS drive treats as absent";
    return directory + " is no directory of the tree";
}

std::string NodeMessageWatch::describeKeys(const std::vector<std::uint16_t>& keys) {
    if (keys.empty()) return "empty";
    std::ostringstream out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i != 0) out << ", ";
        const auto character = static_cast<std::uint8_t>(keys[i]);
        const char* name = nullptr;
        for (const KeyName& k : kKeyNames) {
            if (k.character == character) name = k.name;
        }
        if (name != nullptr) {
            out << name;
        } else if (character >= kFirstPrintable && character <= kLastPrintable) {
            out << '\'' << static_cast<char>(character) << '\'';
        } else {
            out << "key";
        }
        out << " (" << CallLog::hexWord(keys[i]) << ')';
    }
    return out.str();
}

}  // namespace tarn
