// Runs the plug-in image under a real DOS: TWDOS.EXE in DOSBox (headless) over
// a BBS tree, set up from the same BbsSetup the session API takes, and reads
// back what the caller got, the host calls TWDOS logged, the menu functions
// and TWDOS's report.
//
// DOSBox sees the tree as drive C: and a temporary work directory (TWDOS, the
// image, its settings and its output files) as drive D:; the caller's keys
// are stored in the BIOS keyboard buffer before the run, after the keys
// already waiting there, so under DOS they are one queue.
#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/session/Session.h"

namespace tarn {

// A setup DOSBox cannot run safely or at all: the message says why.
class DosboxSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DosboxOptions {
    std::filesystem::path twdos;   // TWDOS.EXE
    std::filesystem::path image;   // the plug-in image
    int timeoutSeconds = 60;       // DOSBox is killed after this long
    std::int16_t mainArgs[3] = {0, 0, 0};   // the main entry's three words
    std::vector<std::string> extraSettings;  // more lines for TWDOS's settings file, as they are
};

struct DosboxResult {
    bool finished = false;               // DOSBox ended and TWDOS wrote its report
    int exitCode = -1;                   // TWDOS's exit code (0 run, 2 setup, 3 run failed)
    std::string failure;                 // why the run did not end well, when it did not
    std::string output;                  // every byte sent to the caller
    std::vector<std::string> callLog;    // one decoded host call a line, as the stand-in host's log
    std::vector<std::string> menuLog;    // one menu function a line: number, then the text quoted
    std::vector<std::string> report;     // TWDOS's report
    std::vector<std::uint16_t> keyboardBuffer;   // BIOS keyboard buffer after the exit routine
};

class DosboxRunner {
public:
    static constexpr std::size_t kBiosKeys = 15;   // what the BIOS keyboard buffer holds

    // True when a dosbox program is on the PATH.
    static bool available();
    // The built TWDOS.EXE.
    static std::filesystem::path builtTwdos();
    // Throws DosboxSetupError for a setup it cannot run (an unsafe environment
    // value, too many keys, a tree with links or special files).
    static DosboxResult run(const BbsSetup& setup, const DosboxOptions& options);
};

}  // namespace tarn
