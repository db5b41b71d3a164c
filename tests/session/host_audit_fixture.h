// The drive the host probe's service audits run on (tests/probe/ProbeHost.cpp):
// C:\AUDIT with a text file, a read-only one, one to delete, a hidden one and a
// directory, and one environment variable.
#pragma once
#include "host/session/Session.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {

inline void auditDrive(const TempDrive& drive, BbsSetup& setup) {
    drive.write("AUDIT\\TEXT.TXT", "one\r\ntwo\r\nthree\rfour\r\n");
    drive.write("AUDIT\\LOCKED.TXT", "x");
    drive.setReadOnly("AUDIT\\LOCKED.TXT", true);
    drive.write("AUDIT\\GONE.TXT", "bye");
    drive.write("AUDIT\\HIDDEN.TXT", "h");
    drive.makeDirectory("AUDIT\\SUB");
    setup.host.environment["AUDIT_VALUE"] = "C:\\VALUE";
}

}  // namespace tarn::test
