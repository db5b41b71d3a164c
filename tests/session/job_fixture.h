// Shared pieces of the node message session tests: the usual BBS layout, and
// reading the call log the way the job's checks need it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "host/session/Session.h"
#include "tests/probe/ProbeHostioCases.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/support/TempDrive.h"

namespace jobtest {

using tarn::BbsSetup;
using tarn::test::TempDrive;

// The probe plug-in's job kProbeHostio, case kProbeWatchedDelivery, runs the
// node message job with a prompt output reporting each of its calls as a marker
// in the caller's text.
using probe::kProbeWatchedDelivery;

constexpr const char* kDorozDirectory = "C:\\DOROZ";
constexpr const char* kTarnwickDirectory = "C:\\TARNWICK";
constexpr const char* kDorozFile = "DOROZ\\NODE1.RA";
constexpr const char* kTarnwickFile = "TARNWICK\\NODE1.RA";
constexpr const char* kClearScreen = "\x1b[2J";
constexpr std::uint16_t kEnter = 0x000D;

// Both directories exist and both variables name them; no node file yet. The
// caller answers the press-Enter prompt that ends a delivery.
inline void standardBbs(const TempDrive& drive, BbsSetup& setup) {
    drive.makeDirectory("DOROZ");
    drive.makeDirectory("TARNWICK");
    setup.host.environment["DOROZ"] = kDorozDirectory;
    setup.host.environment["TARNWICK"] = kTarnwickDirectory;
    setup.nodeNumber = 1;
    setup.host.keys = {{kEnter, 0}};
}

inline bool startsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

inline std::vector<std::string> callsTo(const std::vector<std::string>& log, const std::string& service) {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        if (startsWith(line, service + "(")) lines.push_back(line);
    }
    return lines;
}

// Position of the first line calling service, or npos.
inline std::size_t firstCall(const std::vector<std::string>& log, const std::string& service,
                             std::size_t from = 0) {
    for (std::size_t i = from; i < log.size(); ++i) {
        if (startsWith(log[i], service + "(")) return i;
    }
    return std::string::npos;
}

inline std::size_t lastCall(const std::vector<std::string>& log, const std::string& service) {
    for (std::size_t i = log.size(); i > 0; --i) {
        if (startsWith(log[i - 1], service + "(")) return i - 1;
    }
    return std::string::npos;
}

// The log lines of text sent one character at a time, as putc_user logs them.
inline std::vector<std::string> putcLines(const std::string& text) {
    std::vector<std::string> lines;
    for (char c : text) {
        const std::string q = tarn::CallLog::quoteChar(static_cast<std::uint8_t>(c));
        lines.push_back("putc_user(" + q + ") = " + q);
    }
    return lines;
}

}  // namespace jobtest
