// tarnhost send: leaves a node message for a node of a BBS tree, as another
// node would, in the node message file the plug-in looks for.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "toolbase/RegularFile.h"
#include "toolbase/TerminalSafe.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/send/NodeMessageDrop.h"
#include "tools/tarnhost/send/NodeMessageText.h"
#include "tools/tarnhost/send/RawNodeMessage.h"
#include "tools/tarnhost/send/SendTargets.h"

namespace tarn {

namespace {

// Far beyond any node message; a bound on what is read.
constexpr std::size_t kLargestMessage = 1u << 20;
constexpr std::string_view kStandardInput = "-";

struct SendOptions {
    std::string bbs;
    std::optional<int> node;
    std::string nodes;
    bool all = false;
    std::string from;
    bool raw = false;
    std::string file;
    std::vector<std::string> text;
    bool dryRun = false;
};

// The host's own first line of a node message: prompt 69 ("Message from
// another node, ") and who sent it when, as "from NAME at 21:04:".
std::string fromLine(const std::string& name) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[8];
    std::strftime(time, sizeof time, "%H:%M", &local);
    std::string literal;   // the name as it is, braces and all
    for (char c : name) literal += c == '{' ? std::string("{{") : std::string(1, c);
    return "{prompt:69}from " + literal + " at " + time + ":\n";
}

[[noreturn]] void refused(const std::string& message) {
    std::cerr << "tarnhost send: " << terminalSafe(message) << "\n";
    throw CLI::RuntimeError(kExitBadInput);
}

std::string readStandardInput() {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR) continue;
            refused("standard input: " + std::string(std::strerror(errno)));
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > kLargestMessage)
            refused("standard input holds more than " + std::to_string(kLargestMessage) + " bytes, far beyond a node message");
    }
}

// The message as the sysop wrote it, and what to call it in messages.
std::string messageText(const SendOptions& options, std::string& source) {
    if (options.file.empty()) {
        source = "the message";
        std::string text;
        for (const std::string& word : options.text) text += (text.empty() ? "" : " ") + word;
        return text;
    }
    if (options.file == kStandardInput) {
        source = "standard input";
        return readStandardInput();
    }
    source = options.file;
    FileContents contents = readRegularFile(options.file, kLargestMessage);
    if (contents.problem != FileProblem::None) refused(contents.message);
    return std::move(contents.bytes);
}

// The bytes to append: the text composed from its readable forms, or with
// --raw the file's bytes as they are, after the --from line if any.
std::string messageBytes(const SendOptions& options) {
    std::string source;
    const std::string text = messageText(options, source);
    try {
        const std::string header = options.from.empty() ? std::string() : NodeMessageText::compose(fromLine(options.from));
        if (options.raw) return RawNodeMessage::check(header + text);
        return NodeMessageText::compose(options.from.empty() ? text : fromLine(options.from) + text);
    } catch (const NodeMessageTextError& e) {
        refused((options.raw ? source : options.from.empty() ? source : "the --from line and " + source) + ", " + e.what());
    }
}

std::vector<std::int16_t> targetNodes(const SendOptions& options, const BbsSetup& setup) {
    try {
        if (options.all) return SendTargets::all(setup.nodeCount);
        if (!options.nodes.empty()) return SendTargets::parseList(options.nodes);
    } catch (const SendTargetsError& e) {
        refused(e.what());
    }
    return {options.node ? static_cast<std::int16_t>(*options.node) : setup.nodeNumber};
}

void send(const SendOptions& options) {
    BbsSetup setup;
    try {
        setup = BbsSettings::load(options.bbs);
    } catch (const SettingsError& e) {
        refused(e.what());
    }
    const std::vector<std::int16_t> nodes = targetNodes(options, setup);
    const std::string message = messageBytes(options);

    // Every node's file found before any is written, so that a tree that has
    // none for one of them gets the message nowhere.
    std::vector<NodeMessageDrop> drops;
    for (std::int16_t node : nodes) {
        setup.nodeNumber = node;
        try {
            drops.emplace_back(setup);
        } catch (const NodeMessageDropRefused& e) {
            refused(e.what());
        }
    }
    for (const NodeMessageDrop& drop : drops) {
        const std::string where = drop.dosPath() + " (" + drop.variable() + ")";
        if (options.dryRun) {
            std::cout << "would append " << message.size() << " bytes to " << terminalSafe(where) << ": " << CallLog::quote(message) << "\n";
            continue;
        }
        NodeMessageDrop::Appended appended;
        try {
            appended = drop.append(message);
        } catch (const NodeMessageDropRefused& e) {
            refused(e.what());
        } catch (const NodeMessageDropFailed& e) {
            std::cerr << "tarnhost send: " << terminalSafe(e.what()) << "\n";
            throw CLI::RuntimeError(kExitInternalError);
        }
        std::cout << "appended " << appended.bytesWritten << " bytes to " << terminalSafe(where) << ", "
                  << (appended.created ? "a new file" : "now " + std::to_string(appended.fileBytes) + " bytes")
                  << (appended.lineEndAdded ? " (a line end first, which the file's last line lacked)" : "") << "\n";
    }
}

}  // namespace

void addSendCommand(CLI::App& app) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* cmd = app.add_subcommand(
        "send", "Leave a node message for a node of a BBS tree, in the node<N>.ra the plug-in looks for");
    cmd->add_option("--bbs", options->bbs, "the BBS tree (with its tarnhost.toml)")->required();
    CLI::Option* node = cmd->add_option("--node", options->node, "the node the message is for (default: the settings file's)")
        ->check(CLI::Range(1, SendTargets::kHighestNode));
    CLI::Option* nodes = cmd->add_option("--nodes", options->nodes, "several nodes, such as 1-4 or 2,5-7")->excludes(node);
    cmd->add_flag("--all", options->all, "every node of the board (the settings file's nodes = N)")
        ->excludes(node)
        ->excludes(nodes);
    cmd->add_option("--from", options->from,
                    "a first line as the host writes it: prompt 69 and \"from TEXT at HH:MM:\" (the time now)");
    CLI::Option* file =
        cmd->add_option("--file", options->file, "the message from a file of UTF-8 text, or - for standard input");
    cmd->add_option("TEXT", options->text, "the message, its words joined by spaces")->excludes(file);
    cmd->add_flag("--raw", options->raw,
                  "with --file: the file's bytes as they are (code page 437, ANSI), refusing only a NUL and a code "
                  "the plug-in's line reads would cut in two")
        ->needs(file);
    cmd->add_flag("--dry-run", options->dryRun, "print the bytes that would be appended, and write nothing");
    cmd->footer(
        "The text is UTF-8, written into the file in code page 437 with DOS line ends (CR LF), and ends with a "
        "line end. The node message file is node<N>.ra in the directory DOROZ names, else TARNWICK (the tree's "
        "[environment]); it is created when absent and otherwise appended to under an exclusive lock, never "
        "through a link, a FIFO or a device.\n\n"
        "The node message codes, in readable forms:\n" +
        NodeMessageText::formsHelp() +
        "\nFor example:\n"
        "  tarnhost send --bbs DIR '{prompt:69}from the sysop: backup at 23:30' 'Thanks!'\n"
        "  tarnhost send --bbs DIR --node 2 '{prompt:68}your ratio is back to normal.{command:RATIO *N *M}'\n"
        "  tarnhost send --bbs DIR --file message.txt\n"
        "  tarnhost send --bbs DIR --all --from 'the sysop' 'The board goes down at 23:30 for the backup.'\n"
        "  tarnhost send --bbs DIR --nodes 1-2 --raw --file NEWS.ANS");
    cmd->callback([options] {
        if (options->file.empty() && options->text.empty())
            throw CLI::ValidationError("give the message as TEXT or with --file FILE (- for standard input)");
        send(*options);
    });
}

}  // namespace tarn
