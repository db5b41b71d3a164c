// tarnhost dos IMAGE: runs an image's DOS entry in the emulator.
#pragma once

namespace CLI {
class App;
}

namespace tarn {
void addDosCommand(CLI::App& app);
}
