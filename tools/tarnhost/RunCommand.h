// tarnhost run: runs the plug-in for a caller on a BBS tree and shows what the
// caller saw, then what became of the node message file and the keyboard buffer.
#pragma once

namespace CLI {
class App;
}

namespace tarn {
void addRunCommand(CLI::App& app);
}
