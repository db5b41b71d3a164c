// Probe job 4: the job developer's pieces on either build. The second word of the
// main entry picks what runs; inputs come from the environment (PROBE_*), and
// every result goes to the caller through printf_user so both builds' logs and
// transcripts can be compared.
#include "hostio/FileHelpers.h"
#include "hostio/HostDirectory.h"
#include "hostio/KeyboardBuffer.h"
#include "hostio/PathHelpers.h"
#include "job/NodeMessageDelivery.h"
#include "job/PromptOutput.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "tests/probe/ProbeHostioCases.h"
#include "tests/probe/ProbeJobs.h"

namespace {

using namespace probe;

constexpr uint16_t kProbePathCapacity = 128;

// Reports each prompt output call as a marker in the caller's text.
class WatchingPromptOutput : public job::PromptOutput {
public:
    void setUp() override { host::printf_user("<set up>"); }
    void tearDown() override { host::printf_user("<torn down>"); }
    void showPrompt(int16_t number, int16_t waitForKey) override {
        host::printf_user("<prompt %d wait %d>", number, waitForKey);
    }
    void pressEnterPrompt() override { host::printf_user("<press enter>"); }
};

// The value of a PROBE_ variable in our own buffer; false when it is not set.
bool probeInput(const char* name, char* out) {
    host::HostPtr value = host::getenv(name);
    if (value.isNull()) return false;
    host::copyString(value, out, kProbePathCapacity);
    return true;
}

void hostDirectories() {
    constexpr int16_t kNumbers[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100};
    for (int16_t n : kNumbers) {
        const char* directory = hostio::hostDirectory(n);
        if (directory == nullptr) host::printf_user("%d=none\n", n);
        else host::printf_user("%d=[%s]\n", n, directory);
    }
    char* first = hostio::hostDirectory(0);
    char* second = hostio::hostDirectory(3);
    host::printf_user("same buffer=%d\n", first == second ? 1 : 0);
}

void pathHelpers() {
    char path[kProbePathCapacity];
    if (!probeInput("PROBE_PATH", path)) return;
    char out[kProbePathCapacity + 8];
    host::printf_user("ext=[%s]\n", hostio::changeExtension(out, path, ".TLI"));
    host::printf_user("noext=[%s]\n", hostio::changeExtension(out, path, nullptr));
    host::printf_user("dir=[%s]\n", hostio::directoryPart(path));
    host::printf_user("name=[%s]\n", hostio::fileNamePart(path));
    host::printf_user("trail=[%s]\n", hostio::ensureTrailingChar(out, path, '\\'));
    const char* found = hostio::findCharNoCase(path, 'n');
    host::printf_user("findn=%d\n", found == nullptr ? -1 : static_cast<int16_t>(found - path));
}

void fileHelpers() {
    char first[kProbePathCapacity];
    char second[kProbePathCapacity];
    char pattern[kProbePathCapacity];
    if (probeInput("PROBE_FIRST", first)) {
        host::printf_user("exists=%d\n", hostio::fileExists(first));
        host::printf_user("attributes=%d\n", hostio::fileAttributes(first, hostio::kGetAttributes, 0));
        if (probeInput("PROBE_SECOND", second)) {
            host::printf_user("compare=%d\n", hostio::compareFileTimes(first, second));
        }
    }
    if (probeInput("PROBE_PATTERN", pattern)) host::printf_user("delete=%d\n", hostio::deleteFiles(pattern));
}

}  // namespace

void probeHostio(int16_t b, int16_t c) {
    switch (b) {
        case kProbeWatchedDelivery: {
            WatchingPromptOutput output;
            job::deliverNodeMessage(output);
            break;
        }
        case kProbeHostDirectories: hostDirectories(); break;
        case kProbePathHelpers: pathHelpers(); break;
        case kProbeFileHelpers: fileHelpers(); break;
        case kProbePushKey: host::printf_user("pushed=%d\n", hostio::pushKey(static_cast<uint16_t>(c))); break;
        default: break;
    }
}
