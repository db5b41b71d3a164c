// The settings file of a BBS tree (tarnhost.toml): the host's side of a run, as
// a sysop would have set up the Tarnwick host. Paths in it are DOS paths on
// drive C:, which is the tree itself.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/session/Session.h"

namespace tarn {

// A settings file that cannot be used: the message names the file, the line and
// the reason.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BbsSettings {
public:
    static constexpr std::string_view kFileName = "tarnhost.toml";

    // The setup the tree's settings file describes, with drive C: at the tree.
    // Throws SettingsError for a missing tree or file and for any bad entry.
    static BbsSetup load(const std::filesystem::path& tree);
    // The same from text; `source` names it in messages.
    static BbsSetup parse(std::string_view text, const std::filesystem::path& tree, const std::string& source);

    // The configuration record offset of host directory 1 to 11 (not 7), or -1
    // for 0 and 7, which live in the data block.
    static int configOffsetOf(int directoryNumber);
};

}  // namespace tarn
