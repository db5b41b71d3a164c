// What tarnhost says after a run, on run and dosbox in the same words and
// order: what became of the node message files, the language file the plug-in
// used or did not find, each display file it looked for and the variant shown,
// the host menu functions it asked for, the caller's keys it never read and the
// keyboard buffer. All of it from what the host saw, not from the plug-in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/HostCore.h"
#include "host/session/Session.h"
#include "tools/tarnhost/report/NodeMessageWatch.h"

namespace tarn {

struct RunFacts {
    std::vector<FileLookup> lookups;
    std::size_t lookupsLeftOut = 0;
    // Each menu function: its number and its text quoted as the call log quotes.
    std::vector<std::pair<std::int16_t, std::string>> menuCalls;
    std::size_t menuCallsLeftOut = 0;
    std::vector<std::uint16_t> keysNeverRead;
    std::vector<std::uint16_t> keyboardBefore;
    std::vector<std::uint16_t> keyboardAfter;
    PluginFileFacts files;   // what the plug-in did with the node message files
};

class RunReport {
public:
    static RunFacts fromRun(const RunResult& result, const std::vector<std::uint16_t>& keyboardBefore);
    // What the stand-in host knows of the node message files after a run.
    static PluginFileFacts fileFacts(const RunResult& result);
    // The facts of a run under DOS, from TWDOS's call log and menu log: keys
    // never read are those of the caller's keys still in the BIOS buffer.
    static RunFacts fromDosLogs(const std::vector<std::string>& callLog, const std::vector<std::string>& menuLog,
                                const BbsSetup& setup, const std::vector<std::uint16_t>& keyboardAfter,
                                bool delivered);

    // The report's lines; the tree is read for what the plug-in did not find
    // (is the directory there, which language files are).
    static std::vector<std::string> lines(const BbsSetup& setup, const NodeMessageWatch& watch, const RunFacts& facts);
    // Of those, the language file, the display files and the host menu
    // functions alone: what serve's session line adds to its node message files.
    static std::vector<std::string> findings(const BbsSetup& setup, const RunFacts& facts);
};

}  // namespace tarn
