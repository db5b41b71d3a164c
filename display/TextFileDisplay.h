// Display files: a text file shown through an OutputStream, with its control
// codes, the caller's stop, pause and hot keys, and page pausing; and the choice
// of the variant (.AVP, .AVT, .ANS, .ASC) that the caller's terminal takes.
#pragma once
#include <stdint.h>

namespace terminal {
class OutputStream;
}

namespace display {

using terminal::OutputStream;

// The result of both operations; any other value is the upper-case code of the
// hot key that ended the display.
enum DisplayResult : int16_t {
    DisplayDone = 0,        // shown to its end or to its ^Z (an empty file too)
    DisplayStopped = 1,     // S, or the stop answer at the more prompt
    DisplayNotOpened = 2,   // no path, a file that did not open, or one that could not be read to its end
};

// The keyboard is polled once every this many characters, first at this one.
constexpr uint16_t kKeyPollInterval = 2400;
// The file's stream buffer.
constexpr uint16_t kDisplayBufferSize = 4096;
// Base name (directory and file name) and candidate buffers of showDisplayFile.
constexpr uint16_t kBaseNameCapacity = 82;
constexpr uint16_t kCandidateCapacity = 80;
// A more prompt may show a display file whose more prompt shows one again; past
// this many files shown inside one another the next is not opened, so that the
// recursion ends well inside the image's stack.
constexpr int16_t kMaxNestedDisplays = 3;

// Shows the file at path (null gives DisplayNotOpened) up to its end or to a ^Z
// that no code takes in. hotKeys (or null) is a list of keys that end the
// display; it is upper-cased in place.
int16_t showTextFile(const char* path, char* hotKeys, OutputStream* stream);

// Shows the best variant of name's file-name part in directory (which ends in a
// backslash, or is empty) that the caller's terminal flags allow and that
// exists, else the .ASC variant untested. A name too long for the buffers (the
// base name over 82 bytes with its NUL, a candidate over 80) is shown as no
// path at all: DisplayNotOpened without a look at any file.
int16_t showDisplayFile(const char* name, char* hotKeys, const char* directory, OutputStream* stream);

}  // namespace display
