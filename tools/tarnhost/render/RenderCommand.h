// tarnhost render: shows what a file's bytes make on the caller's screen when
// they are written through the node message job's output chain (the ANSI,
// AVATAR and backslash code handlers), or lists the screen operations they make.
#pragma once
#include <string>

#include "host/core/HostCore.h"
#include "tools/tarnhost/PictureOptions.h"

namespace CLI {
class App;
}

namespace tarn {

enum class RenderShow { Auto, Screen, Raw, None };

struct RenderOptions {
    std::string command = "tarnhost render";   // in messages
    std::string file;
    std::string build;      // native unless --profile asks for the image
    bool ops = false;
    bool trace = false;
    RenderShow show = RenderShow::Auto;
    bool display = false;   // as a display file (showTextFile), not through the chain alone
    bool profile = false;   // the image's instructions by function afterwards
    unsigned enterKeys = 0; // Enter keys the caller has ready (a display file may wait for one)
    PictureOptions pictures{"tarnhost render"};
    std::string elf;        // the probe image's symbols; default: beside it
    RunLimits limits;
};

void addRenderCommand(CLI::App& app);
// The command itself; tarnhost profile FILE calls it too.
void renderFile(const RenderOptions& options);

}  // namespace tarn
