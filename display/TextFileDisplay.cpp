#include "display/TextFileDisplay.h"

#include "hostio/FileHelpers.h"
#include "hostio/PathHelpers.h"
#include "language/ReadyPrompts.h"
#include "runtime/HostData.h"
#include "runtime/HostServices.h"
#include "terminal/ControlBytes.h"
#include "terminal/OutputStream.h"
#include "terminal/ScreenState.h"
#include "terminal/TerminalDriver.h"

namespace display {

namespace {

constexpr char kReadBinary[] = "rb";
constexpr char kBaseNameFormat[] = "%s%s";
constexpr char kEnter[] = "\r";
constexpr char kPauseKey[] = "P";
constexpr int16_t kStopKey = 'S';
constexpr int32_t kShortPause = 100;

// Bytes of a display file that are control codes when no code is in progress;
// every byte above kLastControlCode, and those not named here, is text.
enum DisplayControl : int16_t {
    kWaitForEnter = 0x01,     // ^A
    kDisableStop = 0x02,      // ^B
    kEnableStop = 0x03,       // ^C
    kPausingOn = 0x04,        // ^D
    kPausingOff = 0x05,       // ^E
    kBell = 0x07,             // ^G, straight to the caller
    kClearScreen = 0x0C,      // ^L, the driver's clearScreen
    kPause = 0x17,            // ^W
    // ^Z, DOS's end-of-text mark: the text ends there as at the end of the
    // file, so that the SAUCE record and comments that art editors put after
    // it never reach the caller (its type bytes would be taken for ^A).
    kEndOfText = 0x1A,
};
constexpr int16_t kLastControlCode = kEndOfText;

// The variants tried before .ASC, best first, with the flags that take each.
struct Variant {
    const char* extension;
    uint16_t flags;
};
constexpr Variant kVariants[] = {
    {".AVP", host::USER_AVATAR_PLUS},
    {".AVT", host::USER_AVATAR_PLUS | host::USER_AVATAR},
    {".ANS", host::USER_AVATAR_PLUS | host::USER_AVATAR | host::USER_ANSI},
};
constexpr char kPlainVariant[] = ".ASC";
constexpr uint16_t kVariantLength = 4;

// What one display has switched on and off, and where its page began.
struct DisplayState {
    bool pausing;
    bool stopEnabled;
    uint16_t screenLength;
    uint16_t pageStart;   // the drivers' line count when the page began
};

// The page rule, the one place it is read, after every character: with page
// pausing on, the page is full once its lines reach the screen length. A page
// has 1 line at its start and one more for every line the drivers have
// counted since (modulo 2^16, as a 16-bit count added up would be).
__attribute__((always_inline)) inline bool pageIsFull(const DisplayState& state) {
    return state.pausing &&
           static_cast<uint16_t>(1 + terminal::screenState().lineCount - state.pageStart) >= state.screenLength;
}

void startPage(DisplayState& state) { state.pageStart = terminal::screenState().lineCount; }

// Files being shown inside one another (through more prompts); see
// kMaxNestedDisplays.
int16_t nestedDisplays = 0;

// The one list of the control codes, with what each does (Actions says how
// for the ones that call the host or write). The display acts on a code with
// DisplayActions; at compile time CodeProbe asks it which bytes are codes, so
// that kControlCodeBits comes from these cases and no other list. True for ^Z,
// where the text ends.
template <class Actions, class State>
constexpr bool actOnControlCode(int16_t c, State& state, OutputStream* stream) {
    switch (c) {
        case kWaitForEnter: Actions::waitForEnter(); break;
        case kDisableStop: state.stopEnabled = false; break;
        case kEnableStop: state.stopEnabled = true; break;
        case kPausingOn: state.pausing = true; break;
        case kPausingOff: state.pausing = false; break;
        case kBell: Actions::bell(c); break;
        case kClearScreen: Actions::clearScreen(stream); break;
        case kPause: Actions::pause(); break;
        case kEndOfText: return true;
        default: Actions::text(c, state, stream); break;
    }
    return false;
}

struct DisplayActions {
    static void waitForEnter() { host::wait_key_in(kEnter); }
    static void bell(int16_t c) { host::putc_user(static_cast<char>(c)); }
    static void clearScreen(OutputStream* stream) { stream->driver()->clearScreen(); }
    static void pause() { host::delay(kShortPause); }
    static void text(int16_t c, DisplayState&, OutputStream* stream) { stream->writeChar(static_cast<char>(c)); }
};

// Notes only whether a byte went to text.
struct ProbeState {
    bool pausing = false;
    bool stopEnabled = false;
    bool isText = false;
};
struct CodeProbe {
    static constexpr void waitForEnter() {}
    static constexpr void bell(int16_t) {}
    static constexpr void clearScreen(OutputStream*) {}
    static constexpr void pause() {}
    static constexpr void text(int16_t, ProbeState& state, OutputStream*) { state.isText = true; }
};

constexpr bool isCodeByte(int16_t c) {
    ProbeState probe;
    actOnControlCode<CodeProbe>(c, probe, nullptr);
    return !probe.isText;
}

// The control codes as bits of a word, so that a low byte that is text is told
// from them without the table.
constexpr uint32_t controlCodeBits() {
    uint32_t bits = 0;
    for (int16_t c = 0; c <= kLastControlCode; ++c)
        if (isCodeByte(c)) bits |= uint32_t{1} << c;
    return bits;
}
constexpr uint32_t kControlCodeBits = controlCodeBits();

constexpr bool noCodeByteAbove(int16_t last) {
    for (int16_t c = static_cast<int16_t>(last + 1); c <= 0xFF; ++c)
        if (isCodeByte(c)) return false;
    return true;
}
static_assert(noCodeByteAbove(kLastControlCode), "kLastControlCode is the highest control code");
static_assert(kLastControlCode < 32, "the control codes fit kControlCodeBits");

// Acts on a control code of the file; true for ^Z, where the text ends.
bool controlCode(int16_t c, DisplayState& state, OutputStream* stream) {
    return actOnControlCode<DisplayActions>(c, state, stream);
}

// Whether c acts as a control code here: no code is in progress and it is one.
__attribute__((always_inline)) inline bool isControlCode(int16_t c, const OutputStream* stream) {
    // Unsigned, so that no value outside the bytes reaches the shift.
    const uint16_t b = static_cast<uint16_t>(c);
    return b <= kLastControlCode && stream->inSequence() == 0 && ((kControlCodeBits >> b) & 1) != 0;
}

// Writes c through the stream, or acts on it as a control code when no code is
// in progress; true for ^Z, where the text ends.
__attribute__((always_inline)) inline bool writeOrAct(int16_t c, DisplayState& state, OutputStream* stream) {
    if (!isControlCode(c, stream)) {
        stream->writeChar(static_cast<char>(c));
        return false;
    }
    return controlCode(c, state, stream);
}

// Whether the next characters may be read and sent as a run of text
// (host::sendTextRun): the stream writes text straight to its own driver, the
// cursor is on the screen, so that a character that does not wrap moves only
// its column, and the page is not full, so that such a character cannot end it.
__attribute__((always_inline)) inline bool textMayRun(const OutputStream* stream, const DisplayState& state) {
    const terminal::ScreenState& screen = terminal::screenState();
    return stream->takesTextInline() && screen.row <= screen.screenRows && !pageIsFull(state);
}

// Shows the open file to its end or to a stop; the DisplayResult.
int16_t showOpenFile(host::HostFile file, char* hotKeys, OutputStream* stream) {
    const host::HostPtr user = host::userRecord();
    DisplayState state = {(host::peekWord(user, host::kUserFlags) & host::USER_PAUSE) != 0, true,
                          host::peekWord(user, host::kUserScreenLength), 0};
    startPage(state);
    terminal::ScreenState& screen = terminal::screenState();
    // Counts down to the next keyboard poll, at every kKeyPollInterval-th character.
    uint16_t untilPoll = kKeyPollInterval;
    int16_t c = 0;
    for (;;) {
        // The common case in full: text that goes straight to the stream's own
        // driver, read and sent in one run that tracks its columns, for as long
        // as it neither wraps nor meets a byte a handler may claim, a control
        // code or the poll. The character that ends the run is read and
        // counted, and handled here as any other. An ANSI code's introducer
        // and parameters, which write nothing, are read into its buffer in a
        // run of their own while each is the introducer, a separator or a
        // digit; the byte that ends them is handed to the code when isdigit
        // has been asked of it (taken), and handled here as any other when not.
        bool taken = false;
        if (textMayRun(stream, state)) {
            if (host::sendTextRun(file, stream->claimableBytes(), untilPoll, screen.column, screen.screenColumns,
                                  c) != 0)
                break;
        } else if (stream->inAnsiCode() && !pageIsFull(state)) {
            terminal::SequenceBuffer& held = *stream->sequenceBufferForAppend();
            const int16_t end = host::readDigits<terminal::AnsiHandler::kIntroducer, terminal::AnsiHandler::kSeparator>(
                file, untilPoll, held.data(), held.heldCount(), held.capacity(), c);
            if (end == host::kDigitsAtEnd) break;
            if (end == host::kDigitsEnded) {
                stream->endAnsiParameters(static_cast<char>(c));
                taken = true;
            }
        } else {
            if (host::fgetcThenFeof(file, c) != 0) break;
            --untilPoll;
        }
        // No character and no end (-1, below every byte of text) is a read
        // error, which the end test alone would never leave.
        int16_t key = 0;
        if (taken) {
            // Handed to the code already (no poll came: the run ends before it).
        } else if (untilPoll != 0) {
            // Text the run did not take (a character that wraps, or one
            // written while the page is full) goes through writeChar too.
            if (c == host::kEof) return DisplayNotOpened;
            if (writeOrAct(c, state, stream)) break;
        } else {
            if (c == host::kEof) return DisplayNotOpened;
            // ^Z ends the text before the poll, as the end of the file does,
            // where no poll is made.
            if (c == kEndOfText && isControlCode(c, stream)) break;
            key = host::toupper(host::peek_key());
            untilPoll = kKeyPollInterval;
            writeOrAct(c, state, stream);
        }
        if (pageIsFull(state)) {
            const language::MoreAnswer answer = language::morePrompt(stream);
            startPage(state);
            if (answer == language::MoreStop) return DisplayStopped;
            if (answer == language::MoreNonStop) state.pausing = false;
        }
        // Most characters come without a key: one test for them all.
        if (key == 0) continue;
        if (hotKeys != nullptr && host::strchr(hotKeys, key) != nullptr) return key;
        if (state.stopEnabled && key == kStopKey) return DisplayStopped;
        if (state.pausing && key == kPauseKey[0]) host::wait_key_in(kPauseKey);
    }
    return DisplayDone;
}

}  // namespace

int16_t showTextFile(const char* path, char* hotKeys, OutputStream* stream) {
    int16_t result = DisplayNotOpened;
    if (path != nullptr && nestedDisplays < kMaxNestedDisplays) {
        host::HostFile file = host::fopen(path, kReadBinary);
        if (!file.isNull()) {
            if (hotKeys != nullptr) host::strupr(hotKeys);
            host::setvbuf(file, nullptr, host::kIoFullBuffering, kDisplayBufferSize);
            ++nestedDisplays;
            result = showOpenFile(file, hotKeys, stream);
            --nestedDisplays;
            host::fclose(file);
        }
    }
    // A code left half-collected at the end is dropped, not written.
    stream->flush(0);
    return result;
}

namespace {

// Puts the variant of showDisplayFile into candidate and is 1, or is 0 for a
// name refused. In a frame of its own, so that the base name is off the stack
// while the file is shown (its more prompts may show display files again).
__attribute__((noinline)) int16_t chooseVariant(const char* name, const char* directory, char* candidate) {
    const uint16_t flags = host::peekWord(host::userRecord(), host::kUserFlags);
    const char* fileName = hostio::fileNamePart(name);
    // Refused rather than cut: a shortened name would be another file. No
    // directory (the host gave none) is no file either.
    if (directory == nullptr ||
        static_cast<uint32_t>(host::strlen(directory)) + host::strlen(fileName) >= kBaseNameCapacity)
        return 0;
    char base[kBaseNameCapacity];
    host::sprintf(base, kBaseNameFormat, directory, fileName);
    // A candidate is the base name with a variant's extension in place of its
    // own: shown when that fits the candidate buffer. A base name that does
    // not fit there itself makes no candidate that fits.
    if (host::strlen(base) >= kCandidateCapacity) return 0;
    hostio::changeExtension(candidate, base, nullptr);
    if (host::strlen(candidate) + kVariantLength >= kCandidateCapacity) return 0;
    for (const Variant& variant : kVariants) {
        if ((flags & variant.flags) == 0) continue;
        hostio::changeExtension(candidate, base, variant.extension);
        if (hostio::fileExists(candidate) == 1) return 1;
    }
    hostio::changeExtension(candidate, base, kPlainVariant);
    return 1;
}

}  // namespace

int16_t showDisplayFile(const char* name, char* hotKeys, const char* directory, OutputStream* stream) {
    char candidate[kCandidateCapacity];
    return showTextFile(chooseVariant(name, directory, candidate) == 1 ? candidate : nullptr, hotKeys, stream);
}

}  // namespace display
