#include "job/NodeMessageFile.h"

#include "hostio/FileHelpers.h"
#include "hostio/HostString.h"
#include "runtime/HostData.h"
#include "runtime/HostServices.h"

namespace job {

namespace {

constexpr char kNodeFileFormat[] = "%s\\node%d.ra";
// What the format adds around the directory and the number: "\node" and ".ra".
constexpr uint16_t kFormatTextLength = 8;
constexpr int32_t kDecimalBase = 10;
// "node" and the number make the 8-character base of a DOS name. DOS cuts a
// longer one to eight, so node 10000 would find node 1000's file: such a
// number has no node message file of its own.
constexpr uint16_t kMaxNodeNumberWidth = 4;

// The variables naming the directories searched, in order.
constexpr const char* kDirectoryVariables[] = {
    "DOROZ",
    "TARNWICK",
};

char nodeMessagePath[kNodeMessagePathCapacity];

// Characters of n in signed decimal.
uint16_t decimalWidth(int16_t n) {
    int32_t value = n;
    uint16_t width = 1;
    if (value < 0) {
        ++width;
        value = -value;
    }
    while (value >= kDecimalBase) {
        value /= kDecimalBase;
        ++width;
    }
    return width;
}

// Formats the path in the variable's directory; true when the file is there.
bool nodeFileIn(const char* variable) {
    host::HostPtr directory = host::getenv(variable);
    if (directory.isNull()) return false;
    int16_t node = host::nodeNumber();
    uint16_t width = decimalWidth(node);
    if (width > kMaxNodeNumberWidth) return false;
    uint16_t room = kNodeMessagePathCapacity - 1 - kFormatTextLength - width;
    // Never formatted past the buffer: too long a directory holds no file for us.
    if (hostio::boundedHostLength(directory, room) > room) return false;
    host::sprintf(nodeMessagePath, kNodeFileFormat, directory, node);
    return hostio::fileExists(nodeMessagePath) == 1;
}

}  // namespace

char* locateNodeMessageFile() {
    for (const char* variable : kDirectoryVariables) {
        if (nodeFileIn(variable)) return nodeMessagePath;
    }
    return nullptr;
}

}  // namespace job
