// File tests, attributes, timestamps and deletion by pattern, through the host's
// C-library services and DOS INT 21h function 43h.
#pragma once
#include <stdint.h>
#include "runtime/DosTypes.h"

namespace hostio {

// DOS INT 21h function 43h subfunctions.
enum AttributeFunction : int16_t {
    kGetAttributes = 0,
    kSetAttributes = 1,
};

// Permission bits of changeFileMode; only kPermissionWrite has an effect.
enum Permission : uint16_t {
    kPermissionWrite = 0x0080,
    kPermissionRead = 0x0100,
};

// Search attributes of the directory searches.
constexpr uint16_t kSearchAllButVolume = 0x37;
constexpr uint16_t kSearchPlainFiles = 0x00;

// Capacities of deleteFiles' directory prefix and deleteFoundFile's full name.
constexpr uint16_t kDeletePrefixCapacity = 80;
constexpr uint16_t kFoundNameCapacity = 82;

// Gets (function 0) or sets (function 1) a file's DOS attributes; the attribute
// word after the call, or -1 when DOS reports failure.
int16_t fileAttributes(const char* path, int16_t function, uint16_t attributes);

// With kPermissionWrite clears the read-only attribute; never sets it. 0 or -1.
int16_t changeFileMode(const char* path, uint16_t permissions);

// -1 when the first file is newer, 0 when both carry the same DOS date and time,
// 1 when the first is older. A file that cannot be found makes the first count
// as older (1), so that a missing file is never taken as up to date.
int16_t compareFileTimes(const char* first, const char* second);

// 1 when the path exists, else 0.
int16_t fileExists(const char* path);

// Deletes prefix + entry name unless the entry is a directory or its name starts
// with a dot (0); clears read-only first. 0 deleted or skipped, -1 not deleted
// (also when the full name would not fit its buffer).
int16_t deleteFoundFile(const char* prefix, const host::FindEntry& entry);

// Deletes every file the pattern (wildcards allowed) matches, stopping at the
// first that cannot be deleted. 0 done (also when nothing matched), -1 a delete
// failed or the pattern's directory does not fit the prefix buffer.
int16_t deleteFiles(const char* pattern);

}  // namespace hostio
