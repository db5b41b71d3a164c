// tarnhost profile [FILE]: where the image spends its instructions. With a FILE,
// the file shown as a display file in the render image (as tarnhost render
// --display --profile); without, a run of the node message plug-in on a BBS tree,
// the bundled example by default (as tarnhost run --profile --show none).
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "tools/tarnhost/render/RenderCommand.h"
#include "tools/tarnhost/RunCommand.h"

namespace tarn {

namespace {

// A display file may wait for Enter (^A): the caller has plenty ready.
constexpr unsigned kEnterKeys = 256;

struct ProfileOptions {
    std::string file;
    RunOptions run;
};

void profile(const ProfileOptions& options) {
    if (!options.file.empty()) {
        RenderOptions render;
        render.command = "tarnhost profile";
        render.file = options.file;
        render.build = "image";
        render.show = RenderShow::None;
        render.profile = true;
        render.display = true;
        render.enterKeys = kEnterKeys;
        render.elf = options.run.elf;
        renderFile(render);
        return;
    }
    RunOptions run = options.run;
    run.command = "tarnhost profile";
    run.build = "image";
    run.show = "none";
    run.profile = true;
    runPlugin(run);
}

}  // namespace

void addProfileCommand(CLI::App& app) {
    auto options = std::make_shared<ProfileOptions>();
    CLI::App* cmd = app.add_subcommand(
        "profile", "Count the instructions the image executes, by function, with its host calls by service: "
                   "for a display FILE shown as the plug-in shows one, or else for a run on a BBS tree");
    cmd->add_option("FILE", options->file, "a display file to show");
    addRunTreeOptions(*cmd, options->run);
    cmd->callback([options] { profile(*options); });
}

}  // namespace tarn
