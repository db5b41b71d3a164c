// The web listener of tarnhost serve (--web): it takes each browser's TCP
// connection and hands it to a process of its own (WebConnection), which
// serves the terminal page and, for the caller's line, asks this side for a
// node over a socket pair. Nodes come from the same pool as telnet callers',
// so a web caller and a telnet caller never share one (the node's claim on
// the tree goes to the connection's process with the node); a connection that is
// still only fetching the page holds none.
#pragma once
#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/tarnhost/serve/NodeAllocator.h"
#include "tools/tarnhost/serve/NodeClaims.h"

namespace tarn {

class WebListener {
public:
    // Connections being served at once that hold no node yet; more are closed
    // at once, so that a flood of connections cannot exhaust the processes.
    static constexpr std::size_t kMostWaiting = 64;

    // What the server does for a new connection in its own process: close the
    // server's descriptors and serve it; never returns. fd: the connection,
    // control: the connection's end of the socket pair to ask for a node.
    using ConnectionRunner = std::function<void(int fd, int control, const std::string& peer)>;
    // What the server says of a caller it turned away (all nodes busy), and
    // of one that got a node.
    using TurnedAway = std::function<void(const std::string& peer)>;
    using Connected = std::function<void(int node, const std::string& peer)>;
    // The lowest node claimed on the tree (as for a telnet caller), or
    // nothing when all are busy; throws NodeClaimsRefused.
    using Claimer = std::function<std::optional<NodeClaim>()>;

    WebListener(int listener, ConnectionRunner runner, TurnedAway turnedAway, Connected connected, Claimer claimer);
    ~WebListener();
    WebListener(const WebListener&) = delete;
    WebListener& operator=(const WebListener&) = delete;

    // Adds what to wait for: the listener and each connection's control end.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Acts on what poll found in fds (the entries from addPollFds among them).
    void handle(const std::vector<pollfd>& fds, NodeAllocator& nodes);
    // A child process that ended: forgotten.
    void ended(pid_t pid);
    // Closes the listener and every control end, and kills the connections
    // that hold no node (those that do are the server's sessions).
    void stop();
    // Descriptors a forked child must not keep.
    std::vector<int> descriptors() const;

private:
    struct Connection {
        int control;
        std::string peer;
        bool askedForNode = false;
    };
    void accept();
    void answer(pid_t pid, Connection& connection, NodeAllocator& nodes);

    int listener_;
    ConnectionRunner runner_;
    TurnedAway turnedAway_;
    Connected connected_;
    Claimer claimer_;
    std::map<pid_t, Connection> connections_;
};

}  // namespace tarn
