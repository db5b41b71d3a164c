// Probe job: a file through the job's output chain, byte by byte, so that both
// builds can be compared on the host calls the terminal engine makes for it. The
// file is named by the environment variable TWRENDER, else C:\RENDER.DAT.
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "terminal/AnsiHandler.h"
#include "terminal/AvatarHandler.h"
#include "terminal/BackslashCodeHandler.h"
#include "terminal/OutputStream.h"
#include "tests/probe/ProbeJobs.h"

namespace {

const char kPathVariable[] = "TWRENDER";
const char kDefaultPath[] = "C:\\RENDER.DAT";
const char kReadBinary[] = "rb";
constexpr uint16_t kPathCapacity = 80;

void renderFile(host::HostFile file) {
    // Made in the job's order and registered in its order; torn down in reverse.
    terminal::OutputStream stream;
    terminal::AnsiHandler ansi;
    terminal::AvatarHandler avatar;
    terminal::BackslashCodeHandler backslash;
    stream.registerHandler(avatar);
    stream.registerHandler(ansi);
    stream.registerHandler(backslash);
    for (int16_t c = host::fgetc(file); c != host::kEof; c = host::fgetc(file)) stream.writeChar(static_cast<char>(c));
}

}  // namespace

void probeRender(int16_t, int16_t) {
    char path[kPathCapacity];
    const host::HostPtr named = host::getenv(kPathVariable);
    if (named.isNull()) host::strcpy(path, kDefaultPath);
    else host::copyString(named, path, kPathCapacity);
    const host::HostFile file = host::fopen(path, kReadBinary);
    if (file.isNull()) return;
    renderFile(file);
    host::fclose(file);
}
