#include "tools/tarnhost/serve/WebListener.h"

#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "tools/tarnhost/serve/WebConnection.h"

namespace tarn {

namespace {

std::string peerName(const sockaddr_storage& peer, socklen_t length) {
    char name[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, name, sizeof name, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "unknown";
    return peer.ss_family == AF_INET6 ? "[" + std::string(name) + "]:" + service : std::string(name) + ":" + service;
}

}  // namespace

WebListener::WebListener(int listener, ConnectionRunner runner, TurnedAway turnedAway, Connected connected,
                         Claimer claimer)
    : listener_(listener), runner_(std::move(runner)), turnedAway_(std::move(turnedAway)),
      connected_(std::move(connected)), claimer_(std::move(claimer)) {}

WebListener::~WebListener() { stop(); }

void WebListener::addPollFds(std::vector<pollfd>& fds) const {
    if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
    for (const auto& [pid, c] : connections_)
        if (c.control >= 0) fds.push_back({c.control, POLLIN, 0});
}

void WebListener::handle(const std::vector<pollfd>& fds, NodeAllocator& nodes) {
    for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == listener_) {
            accept();
            continue;
        }
        for (auto& [pid, c] : connections_)
            if (c.control == p.fd) answer(pid, c, nodes);
    }
}

void WebListener::accept() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::size_t waiting = 0;
        for (const auto& [pid, c] : connections_)
            if (!c.askedForNode) ++waiting;
        if (waiting >= kMostWaiting) {
            ::close(fd);   // the browser tries again; a flood gets no process
            continue;
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            ::close(fd);
            continue;
        }
        const std::string name = peerName(peer, length);
        std::cout.flush();
        std::cerr.flush();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pair[0]);
            runner_(fd, pair[1], name);   // never returns
            ::_exit(1);
        }
        ::close(fd);
        ::close(pair[1]);
        if (pid < 0) {
            ::close(pair[0]);
            continue;
        }
        connections_[pid] = Connection{pair[0], name};
    }
}

void WebListener::answer(pid_t pid, Connection& c, NodeAllocator& nodes) {
    unsigned char asked = 0;
    const ssize_t n = ::recv(c.control, &asked, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0 || asked != WebConnection::kAskForNode || c.askedForNode) {
        // The connection is done with us (or speaks out of turn).
        ::close(c.control);
        c.control = -1;
        return;
    }
    c.askedForNode = true;
    std::optional<NodeClaim> claim;
    try {
        claim = claimer_();
    } catch (const NodeClaimsRefused&) {
        claim.reset();
    }
    if (!claim) {
        turnedAway_(c.peer);
        const unsigned char none = WebConnection::kNoNode;
        [[maybe_unused]] const ssize_t sent = ::send(c.control, &none, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        return;
    }
    // The node, with the claim's descriptor: the connection's copy holds the lock.
    unsigned char node = static_cast<unsigned char>(claim->node());
    iovec part{&node, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = claim->descriptor();
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    if (::sendmsg(c.control, &message, MSG_DONTWAIT | MSG_NOSIGNAL) != 1) {
        ::close(c.control);
        c.control = -1;
        return;   // the claim is released as it goes
    }
    connected_(claim->node(), c.peer);
    claim->forget();   // the connection's process holds the claim now
    nodes.hold(node, pid);
}

void WebListener::ended(pid_t pid) {
    const auto found = connections_.find(pid);
    if (found == connections_.end()) return;
    if (found->second.control >= 0) ::close(found->second.control);
    connections_.erase(found);
}

void WebListener::stop() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    for (auto& [pid, c] : connections_) {
        if (c.control >= 0) ::close(c.control);
        c.control = -1;
        if (!c.askedForNode) ::kill(pid, SIGKILL);
    }
}

std::vector<int> WebListener::descriptors() const {
    std::vector<int> fds;
    if (listener_ >= 0) fds.push_back(listener_);
    for (const auto& [pid, c] : connections_)
        if (c.control >= 0) fds.push_back(c.control);
    return fds;
}

}  // namespace tarn
