// The runtime probe job (tests/probe/ProbeRuntime.cpp) as the image tests drive
// it: its case numbers and the drive C: it reads.
#pragma once
#include <cstdint>
#include <string>

#include "host/session/Session.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/probe/ProbeRuntimeCases.h"
#include "tests/support/BuildComparison.h"
#include "tests/support/TempDrive.h"

namespace tarn::test::runtimeprobe {

// The job and its cases: kProbeRuntime, probe::RuntimeProbe.
constexpr std::int16_t kJob = kProbeRuntime;
using Case = ::probe::RuntimeProbe;
using namespace ::probe;

// Byte i of DATA.BIN: distinct across 64 KiB boundaries, so a seek that lost
// its high word reads another value.
inline char dataByte(std::size_t i) { return static_cast<char>((i * 7 + i / 256) & 0xFF); }
constexpr std::size_t kDataBytes = 70000;

// What the probe's cases read: C:\PROBE with a text file, a data file past
// 64 KiB and a file to delete; PROBE_TEXT; two keys for the caller case.
inline void prepare(const TempDrive& drive, BbsSetup& setup) {
    drive.write("PROBE\\TEXT.TXT", "first line\r\nsecond\r\n");
    std::string data(kDataBytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = dataByte(i);
    drive.write("PROBE\\DATA.BIN", data);
    drive.write("PROBE\\GONE.TMP", "x");
    setup.host.environment["PROBE_TEXT"] = "host text";
    setup.languageName = "ENGLISH";
    setup.screenLength = 25;
    setup.userFlags = 0x2002;
    setup.systemDirectory = "C:\\SYS\\";
    setup.directory7 = "C:\\D7\\";
    setup.configDirectories[0] = "C:\\CFG\\";
    setup.host.keys = {{'N', 0}, {'y', 0}};
}

}  // namespace tarn::test::runtimeprobe
