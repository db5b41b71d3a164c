// Probe job: a file through the job's output chain, byte by byte, so that both
// builds can be compared on the host calls the terminal engine makes for it. The
// file is named by the environment variable TWRENDER, else C:\RENDER.DAT.
// The job's first argument picks what is done with the bytes: 0 writes them
// through the chain; 1 only reads them (the cost of reading, which a benchmark
// takes off the cost of rendering); 2 shows the file with the display's
// showTextFile through the chain (reading by fgetc, as a caller's display does).
#include "display/TextFileDisplay.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "terminal/StandardHandlers.h"
#include "terminal/OutputStream.h"
#include "tests/probe/ProbeRenderCases.h"
#include "tests/probe/ProbeJobs.h"

namespace {

using namespace probe;

const char kPathVariable[] = "TWRENDER";
const char kDefaultPath[] = "C:\\RENDER.DAT";
const char kReadBinary[] = "rb";
constexpr uint16_t kPathCapacity = 80;
constexpr uint16_t kChunkSize = 512;

// Reads the file a chunk at a time and hands every byte to write(byte).
template <typename Write>
void eachByte(host::HostFile file, char* chunk, Write write) {
    for (;;) {
        const uint16_t got = host::fread(chunk, 1, kChunkSize, file);
        for (uint16_t i = 0; i < got; ++i) write(chunk[i]);
        if (got < kChunkSize) return;
    }
}

void renderFile(host::HostFile file, char* chunk) {
    // Made in the job's order and registered in its order; torn down in reverse,
    // so an unfinished code at the end is written as text by the handlers.
    terminal::StandardChain chain;
    eachByte(file, chunk, [&chain](char c) { chain.stream.writeChar(c); });
}

// Keeps the bytes observable so that the reading loop is not optimised away.
volatile char lastByteRead;

void readFile(host::HostFile file, char* chunk) {
    eachByte(file, chunk, [](char c) { lastByteRead = c; });
}

}  // namespace

void probeRender(int16_t mode, int16_t) {
    char path[kPathCapacity];
    const host::HostPtr named = host::getenv(kPathVariable);
    if (named.isNull()) host::strcpy(path, kDefaultPath);
    else host::copyString(named, path, kPathCapacity);
    if (mode == kShowTextFile) {
        terminal::StandardChain chain;
        display::showTextFile(path, nullptr, &chain.stream);
        return;
    }
    const host::HostFile file = host::fopen(path, kReadBinary);
    if (file.isNull()) return;
    char chunk[kChunkSize];
    if (mode == kReadOnly) readFile(file, chunk);
    else renderFile(file, chunk);
    host::fclose(file);
}
