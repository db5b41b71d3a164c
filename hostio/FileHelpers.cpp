#include "hostio/FileHelpers.h"

#include "hostio/PathHelpers.h"
#include "runtime/HostServices.h"

namespace hostio {

namespace {

constexpr int16_t kDosInterrupt = 0x21;
constexpr uint8_t kDosFileAttributes = 0x43;
constexpr int16_t kAccessExists = 0;
constexpr uint16_t kFoundNameField = sizeof(host::FindEntry::name);

// The entry's name length, or the field's size when the host left it unterminated.
uint16_t foundNameLength(const host::FindEntry& entry) {
    uint16_t n = 0;
    while (n < kFoundNameField && entry.name[n] != 0) ++n;
    return n;
}

}  // namespace

int16_t fileAttributes(const char* path, int16_t function, uint16_t attributes) {
    host::Regs regs{};
    host::SRegs segments{};
    regs.setAh(kDosFileAttributes);
    regs.setAl(static_cast<uint8_t>(function));
    regs.cx = attributes;
    // DOS expects the path in DS:DX, so the pointer is split between the segment and the general
    // registers.
    host::splitPointer(path, segments.ds, regs.dx);
    host::int86x(kDosInterrupt, &regs, &regs, &segments);
    if (regs.cflag != 0) return -1;
    return static_cast<int16_t>(regs.cx);
}

int16_t changeFileMode(const char* path, uint16_t permissions) {
    // The current attributes are read first so that the hidden, system and archive bits survive
    // the write back.
    int16_t attributes = fileAttributes(path, kGetAttributes, 0);
    if (attributes == -1) return -1;
    if ((permissions & kPermissionWrite) != 0) attributes &= ~static_cast<int16_t>(host::kAttrReadOnly);
    if (fileAttributes(path, kSetAttributes, static_cast<uint16_t>(attributes)) == -1) return -1;
    return 0;
}

int16_t compareFileTimes(const char* first, const char* second) {
    host::FindEntry a;
    host::FindEntry b;
    uint16_t foundFirst = host::dos_findfirst(first, kSearchPlainFiles, &a);
    uint16_t foundSecond = host::dos_findfirst(second, kSearchPlainFiles, &b);
    // An entry that was not filled in holds no time worth comparing.
    if (foundFirst != 0 || foundSecond != 0) return 1;
    // DOS packs the year above month and day, and the hour above the minutes, so comparing the
    // plain words gives the order in time.
    if (a.date > b.date) return -1;
    if (a.date != b.date) return 1;
    if (a.time > b.time) return -1;
    if (a.time == b.time) return 0;
    return 1;
}

int16_t fileExists(const char* path) { return host::access(path, kAccessExists) == 0 ? 1 : 0; }

int16_t deleteFoundFile(const char* prefix, const host::FindEntry& entry) {
    // The search also returns directories, among them the . and .. entries, and none of these may
    // reach unlink.
    if (entry.name[0] == kDot || (entry.attribute & host::kAttrDirectory) != 0) return 0;
    uint16_t nameLength = foundNameLength(entry);
    // Without a NUL in the field, strcat would read on past the name.
    if (nameLength == kFoundNameField) return -1;
    // The sum must stay below 82 to leave a byte for the NUL: a prefix of 70 characters takes a
    // name of 11, but not one of 12.
    if (host::strlen(prefix) + nameLength >= kFoundNameCapacity) return -1;
    char name[kFoundNameCapacity];
    host::strcpy(name, prefix);
    host::strcat(name, entry.name);
    changeFileMode(name, kPermissionWrite | kPermissionRead);
    return host::unlink(name);
}

int16_t deleteFiles(const char* pattern) {
    char prefix[kDeletePrefixCapacity];
    const char* directory = directoryPart(pattern);
    uint16_t length = host::strlen(directory);
    // Empty only for a pattern too long to split; deleting by bare names would
    // then hit the current directory instead.
    if (length == 0 || length >= kDeletePrefixCapacity) return -1;
    // Copied because directoryPart's static buffer lasts only until its next call.
    host::strcpy(prefix, directory);
    host::FindEntry entry;
    uint16_t result = host::dos_findfirst(pattern, kSearchAllButVolume, &entry);
    // Skipped entries give 0, so the walk goes on past them.
    while (result == 0) {
        if (deleteFoundFile(prefix, entry) == -1) return -1;
        result = host::dos_findnext(&entry);
    }
    return 0;
}

}  // namespace hostio
