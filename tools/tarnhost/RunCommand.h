// tarnhost run: runs the plug-in for a caller on a BBS tree and shows what the
// caller saw, then what became of the node message file and the keyboard buffer.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/core/HostCore.h"
#include "tools/tarnhost/PictureOptions.h"

namespace CLI {
class App;
}

namespace tarn {

struct RunOptions {
    std::string command = "tarnhost run";   // in messages
    std::string bbs;
    std::optional<int> node;
    std::string build = "image";
    std::string image;
    std::optional<std::string> keys;
    bool trace = false;
    std::string traceMode;   // "summary" or "all" when --trace is given
    bool figures = false;
    std::string show = "auto";
    bool copy = false;
    bool profile = false;   // the image's instructions by function afterwards (image build)
    PictureOptions pictures{"tarnhost run"};
    std::string elf;        // the image's symbols; default: beside the image
    RunLimits limits;
};

void addRunCommand(CLI::App& app);
// The command itself; tarnhost profile calls it too.
void runPlugin(const RunOptions& options);
// The run and profile commands' options for the tree, the node, the keys and the limits.
void addRunTreeOptions(CLI::App& cmd, RunOptions& options);
// The call log under its heading, summed up or whole as the mode says.
void printCallLog(const std::string& heading, const std::vector<std::string>& callLog, const std::string& mode);

}  // namespace tarn
