// The host's installation directories by number, each with a trailing backslash.
#pragma once
#include <stdint.h>

namespace hostio {

enum HostDirectoryNumber : int16_t {
    kLanguageDirectory = 0,
    kDisplayFileDirectory = 3,
};

// Room for a directory of up to 80 characters, its added backslash and the NUL.
constexpr uint16_t kHostDirectoryCapacity = 82;

// The text of host directory number (0 and every number outside 1 to 11 give the
// system directory) in one static buffer that the next call overwrites. An empty
// host string stays empty (the current directory). A directory too long for the
// buffer, or one the host does not supply (a null pointer, or no configuration
// record), gives null: callers then look for no file at all.
char* hostDirectory(int16_t number);

}  // namespace hostio
