/*
 * Edits and splits path text by looking for its last dot or separator. Results point into the
 * caller's own text or destination, except that directoryPart works in a static buffer. The
 * functions that write to a destination are not told its capacity, so the caller must size it
 * beforehand.
 */
#include "hostio/PathHelpers.h"

#include "runtime/HostServices.h"

namespace hostio {

namespace {

// The longest tail that is still an extension: the dot and three characters.
constexpr uint16_t kMaxExtensionTail = 4;
constexpr char kCurrentDirectory[] = ".\\";

char directoryPartBuffer[kDirectoryPartCapacity];

}  // namespace

char* ensureTrailingChar(char* destination, const char* source, char c) {
    if (destination == nullptr) return nullptr;
    if (source != nullptr) host::strcpy(destination, source);
    uint16_t length = host::strlen(destination);
    // Adding a backslash to an empty text would turn the current directory into the root.
    if (length == 0) return destination;
    if (destination[length - 1] != c) {
        destination[length] = c;
        destination[length + 1] = 0;
    }
    return destination;
}

char* changeExtension(char* destination, const char* source, const char* extension) {
    host::strcpy(destination, source);
    char* dot = host::strrchr(destination, kDot);
    // The last dot may belong to a directory. In A.B\C the tail .B\C is four characters long and
    // passes the length test, so the separator tests are what keep the directory name from being
    // cut.
    bool hasExtension = dot != nullptr && host::strlen(dot) <= kMaxExtensionTail &&
                        host::strchr(dot, kBackslash) == nullptr && host::strchr(dot, kSlash) == nullptr;
    if (!hasExtension) {
        if (extension != nullptr) host::strcat(destination, extension);
    } else if (extension != nullptr) {
        host::strcpy(dot, extension);
    } else {
        *dot = 0;
    }
    return destination;
}

char* directoryPart(const char* path) {
    // Refused rather than cut: a shortened directory would name another place.
    if (host::strlen(path) >= kDirectoryPartCapacity) {
        directoryPartBuffer[0] = 0;
        return directoryPartBuffer;
    }
    host::strcpy(directoryPartBuffer, path);
    char* separator = host::strrchr(directoryPartBuffer, kBackslash);
    if (separator == nullptr) separator = host::strrchr(directoryPartBuffer, kSlash);
    if (separator == nullptr) {
        host::strcpy(directoryPartBuffer, kCurrentDirectory);
    } else {
        separator[1] = 0;
    }
    return directoryPartBuffer;
}

const char* fileNamePart(const char* path) {
    const char* separator = host::strrchr(path, kSlash);
    if (separator == nullptr) separator = host::strrchr(path, kBackslash);
    return separator == nullptr ? path : separator + 1;
}

char* fileNamePart(char* path) { return const_cast<char*>(fileNamePart(static_cast<const char*>(path))); }

const char* findCharNoCase(const char* s, int16_t c) {
    int16_t wanted = host::toupper(c);
    // The loop below stops before the NUL, so a search for 0 is answered here, as strchr would.
    if (wanted == 0) return s + host::strlen(s);
    for (const char* p = s; *p != 0; ++p) {
        // Where char is signed, characters from 0x80 up would reach toupper as negative numbers
        // without the cast.
        if (host::toupper(static_cast<uint8_t>(*p)) == wanted) return p;
    }
    return nullptr;
}

char* findCharNoCase(char* s, int16_t c) {
    return const_cast<char*>(findCharNoCase(static_cast<const char*>(s), c));
}

}  // namespace hostio
