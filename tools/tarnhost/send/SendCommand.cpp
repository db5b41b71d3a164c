// tarnhost send: leaves a node message for a node of a BBS tree, as another
// node would, in the node message file the plug-in looks for.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

namespace tarn {

namespace {

// Far beyond any node message; a bound on what is read.
constexpr std::size_t kLargestMessage = 1u << 20;
constexpr std::string_view kStandardInput = "-";

struct SendOptions {
    std::string bbs;
    std::optional<int> node;
    std::string file;
    std::vector<std::string> text;
    bool dryRun = false;
};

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

void send(const SendOptions& options) {
    BbsSetup setup;
    try {
        setup = BbsSettings::load(options.bbs);
    } catch (const SettingsError& e) {
        refused(e.what());
    }
    if (options.node) setup.nodeNumber = static_cast<std::int16_t>(*options.node);

    std::string source;
    const std::string text = messageText(options, source);
    std::string message;
    try {
        message = NodeMessageText::compose(text);
    } catch (const NodeMessageTextError& e) {
        refused(source + ", " + e.what());
    }

    std::optional<NodeMessageDrop> drop;
    try {
        drop.emplace(setup);
    } catch (const NodeMessageDropRefused& e) {
        refused(e.what());
    }
    const std::string where = drop->dosPath() + " (" + drop->variable() + ")";
    if (options.dryRun) {
        std::cout << "would append " << message.size() << " bytes to " << terminalSafe(where) << ": " << CallLog::quote(message) << "\n";
        return;
    }
    NodeMessageDrop::Appended appended;
    try {
        appended = drop->append(message);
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

}  // namespace

void addSendCommand(CLI::App& app) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* cmd = app.add_subcommand(
        "send", "Leave a node message for a node of a BBS tree, in the node<N>.ra the plug-in looks for");
    cmd->add_option("--bbs", options->bbs, "the BBS tree (with its tarnhost.toml)")->required();
    cmd->add_option("--node", options->node, "the node the message is for (default: the settings file's)")
        ->check(CLI::Range(1, 9999));
    CLI::Option* file =
        cmd->add_option("--file", options->file, "the message from a file of UTF-8 text, or - for standard input");
    cmd->add_option("TEXT", options->text, "the message, its words joined by spaces")->excludes(file);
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
        "  tarnhost send --bbs DIR --file message.txt");
    cmd->callback([options] {
        if (options->file.empty() && options->text.empty())
            throw CLI::ValidationError("give the message as TEXT or with --file FILE (- for standard input)");
        send(*options);
    });
}

}  // namespace tarn
