// --png FILE and --png-session FILE on a tarnhost command: pictures of the
// caller's screen after the run. Both places are checked before the run, so a
// bad path costs nothing (the plug-in deletes the node message it delivers),
// and a picture never replaces what the command reads: a file it reads (by
// identity, so through links and hard links too) or anything inside the BBS
// tree it runs on;
// the pictures are written whole beside their places and then renamed onto
// them, so nothing half-written is left. A bad place ends the command with
// kExitBadInput.
#pragma once
#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/session/Session.h"

namespace tarn {

struct PictureRequest {
    std::optional<std::string> screen;    // --png: the final 80 x 25 screen
    std::optional<std::string> session;   // --png-session: the scrolled-off lines and the screen
    bool any() const { return screen || session; }
};

// What a command reads, which no picture may replace.
struct PictureInputs {
    std::vector<std::filesystem::path> files;   // the files it reads (missing ones are skipped)
    std::vector<std::filesystem::path> trees;   // directories it reads or runs in: the BBS tree
};

class PictureOptions {
public:
    // command names the subcommand in messages ("tarnhost run").
    explicit PictureOptions(std::string command) : command_(std::move(command)) {}
    void addTo(CLI::App& subcommand);

    const PictureRequest& request() const { return request_; }
    // Before the run: every named place can take a new picture, and none is
    // one of the inputs or lies inside one of their trees.
    void checkPlaces(const PictureInputs& inputs) const;
    // After the run: the pictures of what the caller saw.
    void write(const RunResult& result) const;

private:
    [[noreturn]] void fail(const std::string& message) const;

    PictureRequest request_;
    std::string command_;
};

}  // namespace tarn
