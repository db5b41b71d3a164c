#include "job/NodeMessageDelivery.h"

#include "hostio/FileHelpers.h"
#include "hostio/KeyboardBuffer.h"
#include "job/ControlCodes.h"
#include "job/NodeMessageFile.h"
#include "job/NodeMessageLine.h"
#include "job/PromptOutput.h"
#include "runtime/HostServices.h"

namespace job {

namespace {

constexpr char kClearScreen[] = "\x1b[2J";
constexpr char kReadTextMode[] = "r";
constexpr uint16_t kLineCapacity = 256;
static_assert(kLineReadSize <= kLineCapacity, "a read fits the line buffer");

// Shows the open file line by line and closes it; false when a read failed
// before its end. In a frame of its own, so that the line buffer is off the
// stack while the closing prompts are shown.
__attribute__((noinline)) bool showLines(host::HostFile file, PromptOutput& output) {
    char line[kLineCapacity];
    line[0] = 0;
    bool read = host::fgets(line, kLineReadSize, file) != nullptr;
    bool readFailed = false;
    while (host::feof(file) == 0 || line[0] != 0) {
        // A read that fails before the end of the file leaves the buffer empty
        // and the end flag clear; reading on would never end.
        if (!read && line[0] == 0) {
            readFailed = true;
            break;
        }
        showNodeMessageLine(line, output);
        line[0] = 0;
        read = host::fgets(line, kLineReadSize, file) != nullptr;
    }
    host::fclose(file);
    return !readFailed;
}

}  // namespace

void deliverNodeMessage(PromptOutput& output) {
    char* path = locateNodeMessageFile();
    if (path == nullptr) return;
    // Another node may append while the caller reads, or put a new message in
    // the file's place: a file whose size, date or time at the end is not what
    // it was at the start stays for the next run, unseen text and all.
    const hostio::FileStamp atOpen = hostio::fileStamp(path);
    host::HostFile file = host::fopen(path, kReadTextMode);
    if (file.isNull()) return;
    output.setUp();
    host::printf_user(kClearScreen);
    const bool readToEnd = showLines(file, output);
    // A message that could not be read to its end stays for the next run
    // rather than being lost unseen.
    if (readToEnd && hostio::sameStamp(hostio::fileStamp(path), atOpen)) hostio::deleteFiles(path);
    if (closingPromptOwed != 0) {
        output.showPrompt(kClosingPrompt, kWaitForKey);
        output.pressEnterPrompt();
    }
    hostio::pushKey(hostio::kEnterKey);
    output.tearDown();
}

}  // namespace job
