// What became of a run's node message files: the node<N>.ra that the plug-in
// looks for in the DOROZ and TARNWICK directories, seen before and after the run.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/dos/DosFileSystem.h"
#include "host/session/Session.h"

namespace tarn {

// What the host knows of the plug-in's own doings with the node message files,
// beyond what the watch sees of them: the stand-in host's guard says what became
// of each file the plug-in opened; under DOS, TWDOS's call log which files the
// plug-in deleted.
struct PluginFileFacts {
    std::vector<std::string> opened;            // DOS paths the plug-in opened
    std::vector<std::string> deleted;           // DOS paths it unlinked, successfully
    std::vector<NodeMessageFate> fates;         // the stand-in host's guard
    bool deletionsKnown = false;                // deleted (or fates) is the whole truth
};

class NodeMessageWatch {
public:
    // Looks at the candidates as the setup's environment names them, in the
    // plug-in's order.
    explicit NodeMessageWatch(const BbsSetup& setup);

    // One line per candidate, after the run: delivered and deleted, still there,
    // or not there at all; or one line saying that no directory is set. The
    // file is followed by its host name, so that a second file of the same DOS
    // name (NODE1.RA beside node1.ra) is not taken for the one delivered.
    // opened: the DOS paths the plug-in opened, if known, which tell a file
    // that arrived after the watch began and was delivered from one never there.
    // With facts, a file that is there now but is not the one there before
    // is told apart: a new message that arrived after the plug-in deleted the
    // one shown, or one put in its place that the plug-in kept.
    std::vector<std::string> afterRun(const std::vector<std::string>& opened = {}) const;
    std::vector<std::string> afterRun(const PluginFileFacts& facts) const;

    // The node message files there when the watch began, as the plug-in would
    // find them: "C:\DOROZ\node1.ra (DOROZ), 149 bytes", in its order.
    std::vector<std::string> waitingNow() const;

    // The size of the node message file the run delivered (there before, gone now).
    std::optional<std::uintmax_t> deliveredBytes() const;

    // Why a DOS directory the plug-in looks in is not there, or nothing when it
    // is: "C:\DOROX is no directory of the tree", or a drive the host lacks.
    static std::optional<std::string> missingDirectory(const DosFileSystem& drive, const std::string& directory);

    // The keys of a BIOS keyboard buffer, named: "Enter (0x000D)".
    static std::string describeKeys(const std::vector<std::uint16_t>& keys);

private:
    struct Candidate {
        std::string variable;                   // DOROZ or TARNWICK
        std::string directory;                  // the variable's value
        std::string dosPath;                    // as the plug-in formats it
        std::optional<std::uintmax_t> sizeBefore;   // set when the file was there
        std::filesystem::path hostBefore;       // the file DOS found before the run
        std::string whyAbsent;                  // why DOS found no file before the run, when it is known
        // The file found, held open until the watch goes: so that while it
        // lasts no file written in its place can take its inode and pass for it.
        std::shared_ptr<int> held;
        struct stat statBefore {};              // its inode, size and time to the nanosecond
        std::vector<std::pair<dev_t, ino_t>> besideBefore;   // other files of the same DOS name there then
    };
    DosFileSystem::Lookup lookNow(const Candidate& c) const;
    // Whether what DOS finds now is the very file it found before the run.
    static bool sameFileNow(const Candidate& c, const DosFileSystem::Lookup& found);
    std::string outcome(const Candidate& c, const PluginFileFacts& facts) const;

    std::filesystem::path driveC_;
    std::int16_t node_ = 1;
    std::vector<Candidate> candidates_;
};

}  // namespace tarn
