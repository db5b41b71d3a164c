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

// A check value of the text read, line by line: two 16-bit running sums, the
// second of the first (as Fletcher's), so that more or fewer bytes, other
// bytes of the same length, or the same bytes in another order almost always
// give another value. Each line's NUL is counted too, so that a line more
// changes the second sum even when it adds nothing to the first.
struct ReadCheck {
    uint16_t sum = 0;
    uint16_t sumOfSums = 0;
    void add(const char* line) {
        uint16_t a = sum;
        uint16_t b = sumOfSums;
        const char* p = line;
        uint8_t c = 0;
        do {
            c = static_cast<uint8_t>(*p++);
            a = static_cast<uint16_t>(a + c);
            b = static_cast<uint16_t>(b + a);
        } while (c != 0);
        sum = a;
        sumOfSums = b;
    }
    bool operator==(const ReadCheck& other) const { return sum == other.sum && sumOfSums == other.sumOfSums; }
};

// Reads the open file line by line, adding each line to check before show
// (when given) takes it, and closes it; false when a read failed before its
// end. In a frame of its own, so that the line buffer is off the stack while
// the closing prompts are shown.
__attribute__((noinline)) bool readLines(host::HostFile file, ReadCheck& check, PromptOutput* show) {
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
        check.add(line);
        if (show != nullptr) showNodeMessageLine(line, *show);
        line[0] = 0;
        read = host::fgets(line, kLineReadSize, file) != nullptr;
    }
    host::fclose(file);
    return !readFailed;
}

// Whether the file at path, read again to its end, is the text that was shown:
// the same check value.
bool stillTheTextShown(const char* path, const ReadCheck& shown) {
    host::HostFile file = host::fopen(path, kReadTextMode);
    if (file.isNull()) return false;
    ReadCheck again;
    return readLines(file, again, nullptr) && again == shown;
}

}  // namespace

void deliverNodeMessage(PromptOutput& output) {
    char* path = locateNodeMessageFile();
    if (path == nullptr) return;
    // Another node may append while the caller reads, or put a new message in
    // the file's place: a file that, read again before the deletion, is not
    // the text shown stays for the next run, unseen text and all. Its size,
    // date and time would not tell a message of the same size written within
    // the same two seconds of DOS time.
    host::HostFile file = host::fopen(path, kReadTextMode);
    if (file.isNull()) return;
    output.setUp();
    host::printf_user(kClearScreen);
    ReadCheck shown;
    const bool readToEnd = readLines(file, shown, &output);
    // A message that could not be read to its end stays for the next run
    // rather than being lost unseen.
    if (readToEnd && stillTheTextShown(path, shown))
        hostio::deleteFiles(path);
    if (closingPromptOwed != 0) {
        output.showPrompt(kClosingPrompt, kWaitForKey);
        output.pressEnterPrompt();
    }
    hostio::pushKey(hostio::kEnterKey);
    output.tearDown();
}

}  // namespace job
