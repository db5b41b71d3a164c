// Running a scenario under DOS (TWDOS.EXE in DOSBox) and on the stand-in host's
// emulated image, each on a fresh drive C: laid out by the same function, and
// comparing what the caller got, the keys left and the host calls.
//
// Two things differ under DOS by nature, and the comparison masks them:
//   - INT 21h function 43h leaves a value of DOS's own in AX (the stand-in
//     leaves AX as it was); the plug-in reads only CX and the carry flag.
//   - INT 10h function 03h reads the local screen's BIOS cursor, which output
//     through DOS (redirected to a file) does not move; the stand-in answers
//     with the caller's cursor.
// And under DOS the caller's keys wait in the BIOS keyboard buffer, so those
// the plug-in did not read are still there afterwards, ahead of the Enter it
// pushed.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "host/dosbox/DosboxRunner.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test {

struct DosRun {
    std::shared_ptr<TempDrive> drive;   // the run's drive C:, still there to inspect
    DosboxResult result;
    std::vector<std::uint16_t> callerKeys;   // the setup's keys, stored in the BIOS buffer before the run
};

struct DosAndStandIn {
    BuildRun standIn;   // the image in the stand-in host's emulator
    DosRun dos;
};

inline DosRun runUnderDos(const Prepare& prepare, const std::filesystem::path& image, std::int16_t a = 0,
                          std::int16_t b = 0, std::int16_t c = 0) {
    DosRun run;
    run.drive = std::make_shared<TempDrive>();
    BbsSetup setup;
    setup.host.driveC = run.drive->root();
    if (prepare) prepare(*run.drive, setup);
    setup.host.driveC = run.drive->root();
    for (const KeyPress& key : setup.host.keys) run.callerKeys.push_back(key.code);
    DosboxOptions options;
    options.twdos = DosboxRunner::builtTwdos();
    options.image = image;
    options.mainArgs[0] = a;
    options.mainArgs[1] = b;
    options.mainArgs[2] = c;
    run.result = DosboxRunner::run(setup, options);
    return run;
}

inline DosAndStandIn runUnderDosAndStandIn(const Prepare& prepare, const PluginPaths& paths = PluginPaths::product(),
                                           std::int16_t a = 0, std::int16_t b = 0, std::int16_t c = 0) {
    DosAndStandIn runs;
    runs.standIn = runOnBuild(Build::Image, prepare, paths, a, b, c);
    runs.dos = runUnderDos(prepare, paths.image, a, b, c);
    return runs;
}

// The call log with the two natural differences masked (see above).
inline std::vector<std::string> withDosDifferencesMasked(const std::vector<std::string>& log) {
    static const std::regex attributesAx(R"(^(int86x\(0x21, \{ax=0x43.*\) = )0x[0-9a-f]{4}( -> \{ax=)0x[0-9a-f]{4})");
    static const std::regex cursorDx(R"(^(int86\(0x10, \{ah=0x03.* -> \{cx=0x[0-9a-f]{4} dx=)0x[0-9a-f]{4})");
    std::vector<std::string> masked;
    for (const std::string& line : comparableLog(log)) {
        std::string m = std::regex_replace(line, attributesAx, "$1AX$2AX");
        masked.push_back(std::regex_replace(m, cursorDx, "$1DX"));
    }
    return masked;
}

// How many of the caller's keys a run took: one for each key a wait or a peek
// answered with, and each key a wait skipped.
inline std::size_t keysTaken(const std::vector<std::string>& log) {
    static const std::regex answered(R"(^(wait_key_in\(.*\)|peek_key\(\)) = '.*)");
    std::size_t taken = 0;
    for (const std::string& line : log) {
        if (!std::regex_match(line, answered)) continue;
        ++taken;
        const std::size_t skipped = line.find(" -> skipped");
        if (skipped == std::string::npos) continue;
        for (std::size_t at = line.find(" '", skipped); at != std::string::npos; at = line.find(" '", at + 2)) ++taken;
    }
    return taken;
}

// The BIOS keyboard buffer the run under DOS should leave: the caller's keys
// the stand-in's run did not take, then what the stand-in's buffer holds.
inline std::vector<std::uint16_t> expectedDosKeys(const DosAndStandIn& runs) {
    const std::vector<std::uint16_t>& keys = runs.dos.callerKeys;
    const std::size_t taken = std::min(keysTaken(runs.standIn.result.callLog), keys.size());
    std::vector<std::uint16_t> expected(keys.begin() + static_cast<std::ptrdiff_t>(taken), keys.end());
    const std::vector<std::uint16_t>& after = runs.standIn.result.keyboardBuffer;
    expected.insert(expected.end(), after.begin(), after.end());
    return expected;
}

// The run under DOS ended well and did what the stand-in's did: the same bytes
// to the caller, the same keys left in the BIOS buffer, the same menu functions
// and the same host calls (masked as above).
inline ::testing::AssertionResult dosAgreesWithStandIn(const DosAndStandIn& runs) {
    const RunResult& s = runs.standIn.result;
    const DosboxResult& d = runs.dos.result;
    if (!s.ok) return ::testing::AssertionFailure() << "the stand-in's run failed: " << s.failure;
    if (!d.finished || d.exitCode != 0)
        return ::testing::AssertionFailure() << "the run under DOS failed (exit " << d.exitCode << "): " << d.failure;
    const std::string diff = lineDiff(withDosDifferencesMasked(s.callLog), withDosDifferencesMasked(d.callLog),
                                      "stand-in", "DOS");
    if (!diff.empty()) return ::testing::AssertionFailure() << "the call logs differ:\n" << diff;
    if (d.output != s.transcript)
        return ::testing::AssertionFailure() << "the caller got other bytes under DOS:\n[" << d.output << "]\nthan on the stand-in:\n["
                                             << s.transcript << "]";
    if (d.keyboardBuffer != expectedDosKeys(runs))
        return ::testing::AssertionFailure() << "other keys are left in the BIOS buffer";
    std::vector<std::string> menu;
    for (const MenuCall& call : s.menuCalls) menu.push_back(std::to_string(call.number) + " " + CallLog::quote(call.text));
    if (d.menuLog != menu) return ::testing::AssertionFailure() << "other menu functions:\n" << lineDiff(menu, d.menuLog, "stand-in", "DOS");
    return ::testing::AssertionSuccess();
}

inline bool dosboxMissing() { return !DosboxRunner::available(); }

}  // namespace tarn::test
