// The hostio probe's cases (tests/probe/ProbeHostio.cpp), picked by the second word
// of the main entry; the third is the case's argument. The tests that drive it
// take the numbers from here.
#pragma once
#include <stdint.h>

namespace probe {

enum HostioProbe : int16_t {
    kProbeWatchedDelivery = 1,   // the node message job with a prompt output that reports its calls
    kProbeHostDirectories = 2,   // hostDirectory for a range of numbers
    kProbePathHelpers = 3,       // the path helpers on PROBE_PATH
    kProbeFileHelpers = 4,       // the file helpers on PROBE_FIRST, PROBE_SECOND, PROBE_PATTERN
    kProbePushKey = 5,           // pushKey of the third word
};


}  // namespace probe
