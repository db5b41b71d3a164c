// The options several subcommands take, with one name and one help text each:
// --build, --show, --keys and --trace. The bounds of a run are LimitOptions,
// the pictures PictureOptions.
#pragma once
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
}

namespace tarn {

// --build image|native: which build of the plug-in runs. A non-empty default
// is shown in the help.
CLI::Option* addBuildOption(CLI::App& cmd, std::string& build,
                            const std::string& help = "which build of the plug-in runs");

// --show screen|raw|none, and auto (raw on a terminal, else screen) where the
// subcommand can tell.
enum class ShowChoices { WithAuto, WithoutAuto };
void addShowOption(CLI::App& cmd, std::string& show, ShowChoices choices = ShowChoices::WithAuto);

// --keys TEXT (KeyScript's escapes); whereTheyGo ends the help: what happens
// to the keys, or without them.
void addKeysOption(CLI::App& cmd, std::optional<std::string>& keys, const std::string& whereTheyGo);
// The end of --keys' help where the caller types on this terminal without it.
extern const char* const kKeysFromTheTerminal;

// --trace (a summary) and --trace=all (every call) of whose call log.
void addTraceOption(CLI::App& cmd, std::string& mode, const std::string& whose);

}  // namespace tarn
