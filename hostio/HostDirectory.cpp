#include "hostio/HostDirectory.h"

#include "hostio/HostString.h"
#include "hostio/PathHelpers.h"
#include "runtime/HostData.h"
#include "runtime/HostServices.h"

namespace hostio {

namespace {

// Where each directory number's text lives: a field of the configuration record
// at its byte offset, or one of the two strings of the data block.
enum Source : uint16_t {
    kSystemDirectory = 0,
    kDirectory7 = 1,
    kConfigField = 2,
};

struct DirectorySource {
    Source source;
    uint16_t configOffset;
};

constexpr DirectorySource kDirectorySources[] = {
    {kSystemDirectory, 0},   // 0
    {kConfigField, 1287},    // 1
    {kConfigField, 239},     // 2
    {kConfigField, 117},     // 3
    {kConfigField, 178},     // 4
    {kConfigField, 239},     // 5: the same field as 2
    {kConfigField, 545},     // 6
    {kDirectory7, 0},        // 7
    {kConfigField, 300},     // 8
    {kConfigField, 1214},    // 9
    {kConfigField, 1428},    // 10
    {kConfigField, 1489},    // 11
};
constexpr int16_t kDirectoryCount = sizeof kDirectorySources / sizeof kDirectorySources[0];

// Room for the text, the backslash that may be added and the NUL.
constexpr uint16_t kMaxDirectoryLength = kHostDirectoryCapacity - 2;

char hostDirectoryBuffer[kHostDirectoryCapacity];

host::HostPtr sourceOf(int16_t number) {
    const DirectorySource& entry = kDirectorySources[number >= 0 && number < kDirectoryCount ? number : 0];
    switch (entry.source) {
        case kDirectory7: return host::directory7();
        case kConfigField: {
            host::HostPtr record = host::configRecord();
            return record.isNull() ? record : record.plus(entry.configOffset);
        }
        case kSystemDirectory: break;
    }
    return host::systemDirectory();
}

}  // namespace

char* hostDirectory(int16_t number) {
    host::HostPtr source = sourceOf(number);
    hostDirectoryBuffer[0] = 0;
    // An empty text would name the current directory: a directory the host does
    // not give, or one too long to copy whole, is no directory at all.
    if (source.isNull() || boundedHostLength(source, kMaxDirectoryLength) > kMaxDirectoryLength) return nullptr;
    host::strcpy(hostDirectoryBuffer, source);
    return ensureTrailingChar(hostDirectoryBuffer, nullptr, kBackslash);
}

}  // namespace hostio
