// tarnhost who: who is on the board now and what waits for each node. The
// nodes in use come from the claims that tarnhost serve keeps on the tree
// (serve/NodeClaims.h: a locked claim file a node, with its holder's line), so
// the answer covers every machine that serves the tree; the node message files
// from the DOS drive, as the plug-in would find them. Nothing is changed.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "toolbase/TerminalSafe.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/report/NodeMessageWatch.h"
#include "tools/tarnhost/serve/NodeClaims.h"

namespace tarn {

namespace {

// serve's own default, for a tree whose settings give no nodes = N.
constexpr int kDefaultNodes = 4;
constexpr int kMostNodes = 9999;

struct WhoOptions {
    std::string bbs;
    int nodes = 0;
};

// The holder's line, "node=3 since=... peer=... machine=... pid=...", by key.
std::map<std::string, std::string> fieldsOf(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

std::string holderOf(const NodeClaimRecord& claim) {
    std::map<std::string, std::string> f = fieldsOf(claim.line);
    if (f["since"].empty()) return "in use (its holder has not said since when)";
    std::string text = "in use since " + f["since"];
    if (!f["peer"].empty()) text += ", peer " + f["peer"];
    if (!f["machine"].empty()) text += ", machine " + f["machine"];
    if (!f["pid"].empty()) text += " (pid " + f["pid"] + ")";
    return text;
}

void who(const WhoOptions& options) {
    BbsSetup setup;
    try {
        setup = BbsSettings::load(options.bbs);
    } catch (const SettingsError& e) {
        std::cerr << "tarnhost who: " << terminalSafe(e.what()) << "\n";
        throw CLI::RuntimeError(kExitBadInput);
    }
    const int nodes = options.nodes > 0 ? options.nodes : setup.nodeCount > 0 ? setup.nodeCount : kDefaultNodes;
    const std::vector<NodeClaimRecord> claims = NodeClaims::read(options.bbs, nodes);
    int inUse = 0;
    for (int node = 1; node <= nodes; ++node) {
        const auto claim = std::find_if(claims.begin(), claims.end(), [node](const NodeClaimRecord& c) { return c.node == node; });
        const bool held = claim != claims.end() && claim->inUse;
        inUse += held ? 1 : 0;
        std::string line = "node " + std::to_string(node) + ": " + (held ? holderOf(*claim) : std::string("free"));
        setup.nodeNumber = static_cast<std::int16_t>(node);
        const std::vector<std::string> waiting = NodeMessageWatch(setup).waitingNow();
        if (waiting.empty()) line += "; no node message waiting";
        for (const std::string& file : waiting) line += "; waiting: " + file;
        std::cout << terminalSafe(line) << "\n";
    }
    std::cout << "nodes in use: " << inUse << " of " << nodes << "\n";
}

}  // namespace

void addWhoCommand(CLI::App& app) {
    auto options = std::make_shared<WhoOptions>();
    CLI::App* cmd = app.add_subcommand(
        "who", "Say which nodes of a BBS tree are in use now (by tarnhost serve on any machine that serves the tree), "
               "since when and by whom, and the node message files waiting for each node");
    cmd->add_option("--bbs", options->bbs, "the BBS tree (with its tarnhost.toml)")->required();
    cmd->add_option("--nodes", options->nodes,
                    "the nodes to list, 1 to N (default: the settings file's nodes = N, else serve's 4)")
        ->check(CLI::Range(1, kMostNodes));
    cmd->footer("A node is in use while a serve session holds its claim, .tarnhost/nodes/node<N>.claim in the tree; "
                "a claim whose session ended, however it ended, is free. Nothing in the tree is changed.");
    cmd->callback([options] { who(*options); });
}

}  // namespace tarn
