// tarnhost render: shows what a file's bytes make on the caller's screen when
// they are written through the node message job's output chain (the ANSI,
// AVATAR and backslash code handlers), or lists the screen operations they make.
#pragma once

namespace CLI {
class App;
}

namespace tarn {
void addRenderCommand(CLI::App& app);
}
