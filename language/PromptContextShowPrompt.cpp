// Showing a prompt: PromptContext::showPrompt and the embedded commands of its
// text (PromptContext::runPromptCommand).
#include "display/TextFileDisplay.h"
#include "hostio/HostDirectory.h"
#include "hostio/PathHelpers.h"
#include "language/PromptCache.h"
#include "language/PromptContext.h"
#include "language/PromptRecord.h"
#include "runtime/HostServices.h"
#include "terminal/OutputStream.h"
#include "terminal/TerminalDriver.h"

namespace language {

namespace {

// The characters a prompt text gives a meaning of its own.
constexpr char kEscape = '\\';       // \^ a caret, \\ a backspace, else a colour code
constexpr char kCaret = '^';         // switches between colour and highlight
constexpr char kCommandMark = '@';   // @aNAME@, @pNAME@
constexpr char kLineFeed = '\n';
constexpr char kBackspace = 8;
constexpr char kNewLine[] = "\r\n";

// Command letters, lower case only.
constexpr char kShowDisplayFile = 'a';
constexpr char kRunMenuFunction = 'p';
constexpr int16_t kMenuPromptCommand = 60;

// The name of an embedded command with its terminator.
constexpr uint16_t kCommandNameCapacity = 84;
// A display file's name in a prompt is at most this long.
constexpr uint16_t kLongestDisplayName = 9;

// The two kinds of command copy their names into buffers of their own sizes, in
// frames of their own: a display file's more prompt may show a display file
// again, and each such level then keeps only the short display name on the stack.
__attribute__((noinline)) void showNamedDisplayFile(const char* start, uint16_t nameLength, OutputStream* stream) {
    char name[kLongestDisplayName + 1];
    host::memcpy(name, start, nameLength);
    name[nameLength] = 0;
    display::showDisplayFile(name, nullptr, hostio::hostDirectory(hostio::kDisplayFileDirectory), stream);
}

// @pNAME@ runs host menu function 60 with NAME and is true. Any other letter, or
// a display name too long, has its name copied all the same and is false.
__attribute__((noinline)) bool runMenuFunctionCommand(char letter, const char* start, uint16_t nameLength) {
    char name[kCommandNameCapacity];
    host::memcpy(name, start, nameLength);
    name[nameLength] = 0;
    if (letter != kRunMenuFunction) return false;
    host::menu_function(kMenuPromptCommand, name);
    return true;
}

}  // namespace

int16_t PromptContext::showPrompt(int16_t number, int16_t waitForKey) {
    if (cache_ == nullptr || stream_ == nullptr) return -1;
    if (cache_->find(samePromptNumber, &number) == 0) {
        if (loadPrompt(number) == 0) return -1;
        // Puts the cache's cursor on the record just loaded.
        if (cache_->find(samePromptNumber, &number) == 0) return -1;
    }
    const PromptRecord* record = static_cast<const PromptRecord*>(cache_->currentItem());
    stream_->driver()->setAttribute(record->colour());
    bool highlighted = false;
    for (const char* p = record->text(); *p != 0; ++p) {
        switch (*p) {
            case kEscape:
                if (p[1] == kCaret) {
                    stream_->writeChar(kCaret);
                    ++p;
                } else if (p[1] == kEscape) {
                    stream_->writeChar(kBackspace);
                    ++p;
                } else {
                    stream_->writeChar(kEscape);
                }
                break;
            case kCaret:
                // Inside a code the caret is one of its bytes.
                if (stream_->inSequence() != 0) {
                    stream_->writeChar(kCaret);
                    break;
                }
                highlighted = !highlighted;
                stream_->driver()->setAttribute(highlighted ? record->highlightColour() : record->colour());
                break;
            case kLineFeed: stream_->writeString(kNewLine); break;
            case kCommandMark: p = runPromptCommand(p); break;
            default: stream_->writeChar(*p); break;
        }
    }
    const char* hotKeys = record->hotKeys();
    if (waitForKey == 0 || hotKeys == nullptr || hotKeys[0] == 0) return 0;
    const int16_t key = host::wait_key_in(hotKeys);
    const char* found = hostio::findCharNoCase(hotKeys, key);
    // The host answers with one of the keys; anything else counts as none.
    if (found == nullptr || *found == 0) return 0;
    return static_cast<int16_t>(found - hotKeys + 1);
}

const char* PromptContext::runPromptCommand(const char* at) {
    const char letter = at[1];
    // An at sign that ends the text has no letter, and nothing after it is read.
    const char* close = letter == 0 ? nullptr : host::strchr(at + 2, kCommandMark);
    const uint16_t nameLength = close == nullptr ? 0 : static_cast<uint16_t>(close - (at + 2));
    // A name the buffer cannot hold is not cut to another name: the at sign is text.
    if (close == nullptr || nameLength >= kCommandNameCapacity) {
        stream_->writeChar(kCommandMark);
        return at;
    }
    if (letter == kShowDisplayFile && nameLength <= kLongestDisplayName) {
        showNamedDisplayFile(at + 2, nameLength, stream_);
        return close;
    }
    if (runMenuFunctionCommand(letter, at + 2, nameLength)) return close;
    stream_->writeChar(kCommandMark);
    return at;
}

}  // namespace language
