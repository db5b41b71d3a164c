// Loads the plug-in image as the Tarnwick host does: the MZ file's load module
// into memory DOS gives us (INT 21h 48h), its relocations applied as DOS
// applies them, the plug-in header checked; then the host's areas filled: our
// data segment into the header, a far pointer to our thunk for every slot of
// the service table, and our records and strings into the data block.
#pragma once
#include <stdint.h>

#include "twdos/Dos.h"
#include "twdos/Settings.h"
#include "twdos/Text.h"

namespace twdos {

struct LoadedImage {
    uint16_t segment;      // where the load module starts
    uint16_t paragraphs;   // load module and min-alloc
    Far exitRoutine, initRoutine, mainEntry, serviceTable, dataBlock;
};

class PluginLoader {
public:
    // False with the reason in error for a file DOS would not load or whose
    // plug-in header the host would refuse.
    static bool load(const char* path, LoadedImage& image, Text& error);
    static void fillHostAreas(const LoadedImage& image, const Settings& settings);
    static void unload(const LoadedImage& image);
};

}  // namespace twdos
