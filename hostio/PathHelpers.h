// Splitting and joining paths, and a case-blind character search. Both the
// backslash and the slash separate path parts; a drive prefix is plain text.
#pragma once
#include <stdint.h>

namespace hostio {

constexpr char kBackslash = '\\';
constexpr char kSlash = '/';
constexpr char kDot = '.';

// Capacity of directoryPart's result: a directory of up to 81 characters.
constexpr uint16_t kDirectoryPartCapacity = 82;

// Copies source (when not null) into destination, then appends c unless the text
// is empty or already ends in c. Null destination gives null. The destination
// must have room for one more character.
char* ensureTrailingChar(char* destination, const char* source, char c);

// Copies source into destination with its extension (at most three characters
// after the last dot, no separator among them) replaced by extension, which
// brings its own dot; a null extension removes it. Without an extension the new
// one is appended. The destination must hold the source plus the extension.
char* changeExtension(char* destination, const char* source, const char* extension);

// The path's directory with its trailing separator (split at the last backslash,
// else the last slash), or ".\" when it has none. One static buffer, overwritten
// by each call. A path longer than the buffer holds gives an empty string.
char* directoryPart(const char* path);

// The name after the last slash, else after the last backslash; a pointer into
// path, or path itself when it has no separator.
const char* fileNamePart(const char* path);
char* fileNamePart(char* path);

// The first character of s equal to c without regard to case, the terminator for
// c == 0, or null.
const char* findCharNoCase(const char* s, int16_t c);
char* findCharNoCase(char* s, int16_t c);

}  // namespace hostio
