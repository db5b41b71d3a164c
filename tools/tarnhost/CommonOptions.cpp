/*
 * Defines the options that subcommands share, each bound to a string the subcommand owns. CLI11
 * keeps a reference to that string and writes to it while parsing, so it must live until parsing
 * is over. Defaults are whatever the string holds when the option is added.
 */
#include "tools/tarnhost/CommonOptions.h"

#include <CLI/CLI.hpp>

namespace tarn {

const char* const kKeysFromTheTerminal = "without it the caller types on this terminal, when standard input is one";

CLI::Option* addBuildOption(CLI::App& cmd, std::string& build, const std::string& help) {
    CLI::Option* option = cmd.add_option("--build", build, help)->check(CLI::IsMember({"image", "native"}));
    // The default is captured at this moment, so build must have its value before the call.
    if (!build.empty()) option->capture_default_str();
    return option;
}

void addShowOption(CLI::App& cmd, std::string& show, ShowChoices choices) {
    const bool withAuto = choices == ShowChoices::WithAuto;
    std::string help = "screen: the caller's 80x25 screen as text; raw: the bytes sent, for a real terminal "
                       "(CP437 as UTF-8); none";
    if (withAuto) help += "; auto: raw on a terminal, else screen";
    // The accepted words match the help: without auto in the help, the check refuses it too.
    const std::vector<std::string> words = withAuto ? std::vector<std::string>{"auto", "screen", "raw", "none"}
                                                    : std::vector<std::string>{"screen", "raw", "none"};
    cmd.add_option("--show", show, help)->check(CLI::IsMember(words))->capture_default_str();
}

void addKeysOption(CLI::App& cmd, std::optional<std::string>& keys, const std::string& whereTheyGo) {
    cmd.add_option("--keys", keys,
                   "the keys the caller types, e.g. 'y\\r' (escapes \\r \\n \\e \\t \\b \\\\ \\xNN); " + whereTheyGo);
}

void addTraceOption(CLI::App& cmd, std::string& mode, const std::string& whose) {
    // A bare --trace is allowed because the value is optional. Without the option mode stays as it
    // was, so an empty string can mean no trace.
    cmd.add_option("--trace", mode,
                   "print " + whose + ": --trace a summary (files, keys, menu functions, the text sent joined "
                   "into one line), --trace=all every decoded host call, one a line")
        ->expected(0, 1)
        ->default_str("summary")
        ->check(CLI::IsMember({"summary", "all"}));
}

}  // namespace tarn
