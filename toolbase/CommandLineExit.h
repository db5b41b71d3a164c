// How tarnhost and twlc end on a command line CLI11 could not take: the help
// asked for (on standard output, exit 0), or one line on standard error that
// names the command and subcommand, says what was wrong in the tools' own words
// and suggests a close match for a misspelt option or subcommand (exit 2). All
// of it printed with terminalSafe, since a message may quote an argument.
#pragma once
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tarn {

// The exit code of every usage error.
constexpr int kUsageError = 2;

// Prints the help or the error and returns the exit code: 0 for help asked
// for, the code of a CLI::RuntimeError a subcommand threw, else kUsageError.
int exitOnCommandLine(const CLI::App& app, const CLI::ParseError& error);

// The usage error's one line, without a line end: "tarnhost send: unknown
// option --nod (did you mean --node?); see tarnhost send --help".
std::string usageMessage(const CLI::App& app, const CLI::ParseError& error);

// The candidate closest to word, when it is close enough to be a likely slip.
std::string closestMatch(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace tarn
