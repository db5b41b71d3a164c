// The runtime probe job (tests/probe/ProbeRuntime.cpp) as the image tests drive
// it: its case numbers and the drive C: it reads.
#pragma once
#include <cstdint>
#include <string>

#include "host/session/Session.h"
#include "tests/support/BuildComparison.h"
#include "tests/support/TempDrive.h"

namespace tarn::test::runtimeprobe {

constexpr std::int16_t kJob = 1;

enum Case : std::int16_t {
    kGateWords = 1,
    kGateLongs = 2,
    kGateOwnPointers = 3,
    kGateHostPointers = 4,
    kGateVarargs = 5,
    kGateFiles = 6,
    kGateCaller = 7,
    kExitFromDepth = 8,
    kPureVirtual = 9,
    kHeapExhaustion = 10,
    kLists = 11,
    kUnknownSlot = 12,
    kBadFarPointer = 13,
    // The image only: natively these hang or crash the process.
    kRunaway = 20,
    kStrayWrite = 21,
    kWrongDataSegment = 22,
    kStackOverrun = 23,
    kSoftwareInterrupt = 24,
    kFarJumpIntoData = 25,
};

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
