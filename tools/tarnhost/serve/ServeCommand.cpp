// tarnhost serve: a multi-node host that callers reach over telnet. Each caller
// gets the lowest free node and a process of its own for the session (see
// ServeSession.h), so that nodes run side by side, each with its own emulator
// or its own loaded native plug-in, sharing only the tree, and one caller's
// line or fault never holds up another's. This process only listens, hands out
// nodes, tells callers beyond the last node that the board is full, and on a
// stopping signal ends every session as a hang-up and closes the port.
#include <CLI/CLI.hpp>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolbase/Counted.h"
#include "toolbase/RegularFile.h"
#include "toolbase/SignalCleanup.h"
#include "toolbase/TerminalSafe.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/tarnhost/CommonOptions.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/LimitOptions.h"
#include "tools/tarnhost/serve/InheritedListener.h"
#include "tools/tarnhost/serve/NodeAllocator.h"
#include "tools/tarnhost/serve/NodeClaims.h"
#include "tools/tarnhost/serve/ServeLog.h"
#include "tools/tarnhost/RunCommand.h"
#include "tools/tarnhost/serve/ServeSession.h"
#include "runtime/HostData.h"
#include "tools/tarnhost/serve/WebConnection.h"
#include "tools/tarnhost/serve/WebListener.h"

namespace tarn {

namespace {

using Clock = std::chrono::steady_clock;

struct ServeOptions {
    std::string bbs;
    std::string listen = "127.0.0.1:2323";
    bool telnet = true;      // off when only --web is given
    std::string web;         // ADDR:PORT of the web listener, if any
    std::string charset = "cp437";
    std::string terminal;    // --terminal: the telnet callers' terminal, if given
    std::string webTerminal; // --web-terminal
    std::vector<std::string> webNames;   // --web-name: host names the page is reached by
    int nodes = 4;           // --nodes, else the settings' nodes = N, else 4
    bool nodesGiven = false;
    std::string build = "image";
    std::string image;
    int idleSeconds = 300;
    std::string log;
    RunLimits limits;
};

// Callers told that the board is full: their connection is closed on our side
// and read until the client closes its own, for at most kFullLinger.
struct Refused {
    int fd;
    Clock::time_point until;
};
constexpr int kMostNodes = 255;   // the most nodes one serve runs
constexpr auto kFullLinger = std::chrono::seconds(2);
constexpr std::size_t kMostRefusedAtOnce = 64;
// How long sessions have to end after the stop before they are killed.
constexpr auto kStopGrace = std::chrono::seconds(10);
// Connections the kernel holds for accept: room for a burst four times the
// board (every node's caller dialling at once, and more turned away), at
// least 128. A caller that completes its connection while the queue is full
// believes it is connected and gets nothing; the kernel caps the figure at
// net.core.somaxconn.
constexpr int kBacklogPerNode = 4;
constexpr int kLeastBacklog = 128;
constexpr int kLoopMilliseconds = 1000;

// Signals reach the loop as a byte each on this pipe: SIGCHLD from its
// handler, the stopping signals from the signal-cleanup thread.
int signalPipe[2] = {-1, -1};

void signalToPipe(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void setupFailed(const std::string& message) {
    std::cerr << "tarnhost serve: " << terminalSafe(message) << "\n";
    throw CLI::RuntimeError(kExitBadInput);
}

// ADDR:PORT with a numeric address ([ADDR]:PORT for IPv6), bound and listening.
int listenOn(const std::string& where, int backlog, std::string& shown, const std::string& option = "--listen") {
    const std::size_t colon = where.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == where.size())
        setupFailed(option + " wants ADDRESS:PORT, such as 127.0.0.1:2323 (got " + where + ")");
    std::string host = where.substr(0, colon);
    const std::string port = where.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const bool portIsNumber = port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (!portIsNumber || std::stoi(port) > 65535)
        setupFailed(option + " " + where + ": not a numeric address and port (the port runs from 0 to 65535)");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        setupFailed(option + " " + where + ": not a numeric address and port (" + gai_strerror(rc) + ")");
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> hold(found, &::freeaddrinfo);
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) setupFailed(std::string("cannot make a socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        setupFailed("cannot listen on " + where + ": " + why);
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    char name[NI_MAXHOST], service[NI_MAXSERV];
    ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, name, sizeof name, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    shown = (found->ai_family == AF_INET6 ? "[" + std::string(name) + "]" : std::string(name)) + ":" + service;
    return fd;
}

std::string peerName(const sockaddr_storage& peer, socklen_t length) {
    char name[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, name, sizeof name, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "unknown";
    return peer.ss_family == AF_INET6 ? "[" + std::string(name) + "]:" + service : std::string(name) + ":" + service;
}

// The server's log, standard output and --log's file (set up by serve()).
ServeLog* serverLog = nullptr;

void printLine(const std::string& line) { serverLog->write("tarnhost serve: " + line); }

// SIGHUP reopens the log when there is a file to reopen (log rotation);
// without --log it stops the server as the other ending signals do.
bool reopensLog(int signal) { return signal == SIGHUP && !serverLog->path().empty(); }

class Server {
public:
    // listener: the telnet listener, or -1 for none.
    Server(const ServeOptions& options, ServeSessionSettings settings, int listener, std::string listenerName,
           std::unique_ptr<NodeClaims> claims)
        : options_(options), settings_(std::move(settings)), listener_(listener), listenerName_(std::move(listenerName)),
          nodes_(options.nodes), claims_(std::move(claims)) {}

    // Serves web callers too, from this listener.
    void addWeb(int webListener, std::string webName, WebListenerSettings web) {
        web_.emplace(
            webListener,
            [this, web = std::move(web)](int fd, int control, const std::string& peer) {
                ServeSession::becomeSessionProcess();
                closeServerDescriptors();
                int code = kExitInternalError;
                try {
                    code = WebConnection::run(fd, control, peer, web);
                } catch (const std::exception& e) {
                    std::cerr << "tarnhost serve: web caller " << terminalSafe(peer) << ": " << terminalSafe(e.what())
                              << std::endl;
                }
                std::cout.flush();
                ::_exit(code);
            },
            [this](const std::string& peer) { printLine("web caller " + peer + " turned away: " + busyReason()); },
            [webName = std::move(webName)](int node, const std::string& peer) {
                serverLog->write("node " + std::to_string(node) + " connected: peer " + peer + " on " + webName);
            },
            [this] { return claims_->claimLowest(); });
    }

    void run() {
        while (!stopping_) {
            std::vector<pollfd> fds{{signalPipe[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Refused& r : refused_) fds.push_back({r.fd, POLLIN, 0});
            if (web_) web_->addPollFds(fds);
            if (::poll(fds.data(), fds.size(), kLoopMilliseconds) < 0 && errno != EINTR)
                throw std::runtime_error(std::string("waiting for callers: ") + std::strerror(errno));
            if (fds[0].revents != 0) takeSignals();
            reap();
            if (!stopping_ && listener_ >= 0 && fds[1].revents != 0) acceptCallers();
            if (!stopping_ && web_) web_->handle(fds, nodes_);
            lingerRefused(fds);
        }
        stop();
    }

private:
    void takeSignals() {
        unsigned char bytes[64];
        const ssize_t n = ::read(signalPipe[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == SIGCHLD) continue;   // reaped after every wake
            if (reopensLog(bytes[i])) {
                serverLog->reopen();
                printLine("the log " + serverLog->path() + " reopened on signal " + std::to_string(bytes[i]));
                continue;
            }
            if (!stopping_) stoppedBy_ = bytes[i];
            stopping_ = true;
        }
    }

    void reap() {
        int status = 0;
        pid_t pid = 0;
        while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
            const std::optional<int> node = nodes_.release(pid);
            if (web_) web_->ended(pid);
            if (node && WIFSIGNALED(status))
                printLine("node " + std::to_string(*node) + ": its session ended by signal " +
                          std::to_string(WTERMSIG(status)) + " before it could say how");
        }
    }

    void acceptCallers() {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            if (fd < 0) return;   // none waiting (or one that went away before it was taken)
            const std::string name = peerName(peer, length);
            // Claimed on the tree, so that no other server on it (on this
            // machine or another) takes the node while its session runs.
            std::optional<NodeClaim> claim;
            try {
                claim = claims_->claimLowest();
            } catch (const NodeClaimsRefused& e) {
                refuse(fd, name, std::string("no node could be claimed (") + e.what() + ")");
                continue;
            }
            const std::optional<int> node = claim ? std::optional<int>(claim->node()) : std::nullopt;
            if (!node) {
                refuse(fd, name, busyReason());
                continue;
            }
            // Said before the session starts, so that its end line always comes after.
            serverLog->write("node " + std::to_string(*node) + " connected: peer " + name + " on " + listenerName_);
            std::cout.flush();
            std::cerr.flush();
            const pid_t pid = ::fork();
            if (pid == 0) runSession(fd, std::move(*claim), name);
            if (pid < 0) {
                refuse(fd, name, std::string("no session could be started (") + std::strerror(errno) + ")");
                continue;
            }
            ::close(fd);
            claim->forget();   // the session holds the claim now, and frees it before it hangs up
            nodes_.hold(*node, pid);
        }
    }

    [[noreturn]] void runSession(int fd, NodeClaim claim, const std::string& peer) {
        const int node = claim.node();
        ServeSession::becomeSessionProcess();
        closeServerDescriptors();
        int code = kExitInternalError;
        try {
            code = ServeSession::run(settings_, fd, claim, peer);
        } catch (const std::exception& e) {
            std::cerr << "tarnhost serve: node " << node << ": " << terminalSafe(e.what()) << std::endl;
        }
        std::cout.flush();
        ::_exit(code);
    }

    // What a session's process must not keep of the server's.
    void closeServerDescriptors() {
        if (listener_ >= 0) ::close(listener_);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        for (const Refused& r : refused_) ::close(r.fd);
        if (web_)
            for (int fd : web_->descriptors()) ::close(fd);
    }

    std::string busyReason() const {
        return nodes_.nodes() == 1 ? "the 1 node is busy" : "all " + counted(nodes_.nodes(), "node") + " are busy";
    }

    // Tells the caller why there is no node for them and lets them go.
    void refuse(int fd, const std::string& peer, const std::string& why) {
        printLine("caller " + peer + " turned away: " + why);
        const std::string text = "\r\nThis board's " + counted(nodes_.nodes(), "node") +
                                 (nodes_.nodes() == 1 ? " is" : " are all") + " busy; please call again later.\r\n";
        [[maybe_unused]] const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        if (refused_.size() >= kMostRefusedAtOnce) {
            ::close(fd);
            return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        refused_.push_back({fd, Clock::now() + kFullLinger});
    }

    void lingerRefused(const std::vector<pollfd>& fds) {
        const auto now = Clock::now();
        std::vector<Refused> still;
        for (std::size_t i = 0; i < refused_.size(); ++i) {
            const Refused& r = refused_[i];
            bool done = now >= r.until;
            // fds lists the refused after the pipe and the listener, in order.
            if (!done && i + 2 < fds.size() && fds[i + 2].fd == r.fd && fds[i + 2].revents != 0) {
                char chunk[512];
                done = ::recv(r.fd, chunk, sizeof chunk, MSG_DONTWAIT) <= 0;
            }
            if (done) ::close(r.fd);
            else still.push_back(r);
        }
        refused_ = std::move(still);
    }

    void stop() {
        if (listener_ >= 0) ::close(listener_);
        if (web_) web_->stop();
        for (const Refused& r : refused_) ::close(r.fd);
        refused_.clear();
        const std::size_t sessions = nodes_.busy();
        printLine("stopping on signal " + std::to_string(stoppedBy_) + ": ending " + std::to_string(sessions) +
                  (sessions == 1 ? " session" : " sessions") + " as hang-ups");
        for (pid_t pid : nodes_.sessions()) ::kill(pid, SIGTERM);
        const auto deadline = Clock::now() + kStopGrace;
        bool killed = false;
        while (nodes_.busy() > 0) {
            pollfd p{signalPipe[0], POLLIN, 0};
            ::poll(&p, 1, 100);
            if (p.revents != 0) {
                unsigned char bytes[64];
                const ssize_t n = ::read(signalPipe[0], bytes, sizeof bytes);
                // A second stopping signal: no more waiting.
                for (ssize_t i = 0; i < n; ++i) {
                    if (reopensLog(bytes[i])) serverLog->reopen();
                    else if (bytes[i] != SIGCHLD) killed = true;
                }
            }
            if (!killed && Clock::now() >= deadline) killed = true;
            if (killed)
                for (pid_t pid : nodes_.sessions()) ::kill(pid, SIGKILL);
            reap();
        }
        printLine("stopped; the port is closed");
    }

    const ServeOptions& options_;
    ServeSessionSettings settings_;
    int listener_;
    std::string listenerName_;
    NodeAllocator nodes_;
    std::unique_ptr<NodeClaims> claims_;
    std::vector<Refused> refused_;
    std::optional<WebListener> web_;
    bool stopping_ = false;
    int stoppedBy_ = 0;
};

// The user record's terminal flags for --terminal's names: the display file
// variant the plug-in picks follows them (.ANS, .AVT then .ANS, .ASC).
std::uint16_t terminalFlagsOf(const std::string& name) {
    if (name == "ansi") return host::USER_ANSI;
    if (name == "avatar") return host::USER_AVATAR;
    return 0;   // ascii
}

void installSignalPipe() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    struct sigaction child {};
    child.sa_handler = signalToPipe;
    sigemptyset(&child.sa_mask);
    child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &child, nullptr);
    divertEndingSignals(signalToPipe);
}

void serve(ServeOptions options) {
    BbsSetup setup;
    try {
        setup = BbsSettings::load(options.bbs);
    } catch (const SettingsError& e) {
        setupFailed(e.what());
    }
    // --nodes, else the tree's nodes = N (which send --all and who read too).
    if (!options.nodesGiven && setup.nodeCount > 0) {
        if (setup.nodeCount > kMostNodes)
            setupFailed("the settings give nodes = " + std::to_string(setup.nodeCount) + "; serve runs at most " +
                        std::to_string(kMostNodes) + " (give --nodes)");
        options.nodes = setup.nodeCount;
    }
    setup.host.limits = options.limits;
    ServeSessionSettings settings;
    settings.build = options.build == "native" ? Build::Native : Build::Image;
    settings.paths = PluginPaths::product();
    if (!options.image.empty()) settings.paths.image = options.image;
    const std::filesystem::path& plugin = settings.build == Build::Image ? settings.paths.image : settings.paths.native;
    if (const std::string reason = notRegularReason(plugin, true); !reason.empty()) setupFailed("the plug-in " + reason);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(plugin, ec))
        setupFailed("no plug-in at " + plugin.string() + " (build it first: scripts/build.sh)");
    settings.idle = std::chrono::seconds(options.idleSeconds);
    if (options.charset == "utf-8") settings.charset = ServeSessionSettings::Charset::Utf8;
    if (!options.terminal.empty()) settings.terminalFlags = terminalFlagsOf(options.terminal);
    settings.setup = std::move(setup);
    settings.logPath = options.log;
    std::optional<ServeLog> log;
    try {
        log.emplace(options.log);
    } catch (const ServeLogRefused& e) {
        setupFailed(e.what());
    }
    serverLog = &*log;

    std::unique_ptr<NodeClaims> claims;
    try {
        claims = std::make_unique<NodeClaims>(settings.setup.host.driveC, options.nodes);
    } catch (const NodeClaimsRefused& e) {
        setupFailed(e.what());
    }

    std::string shown, webShown;
    int listener = -1;
    try {
        const int backlog = std::max(kLeastBacklog, kBacklogPerNode * options.nodes);
        if (options.telnet)
            listener = InheritedListener::isInherited(options.listen) ? InheritedListener::take(options.listen, shown)
                                                                      : listenOn(options.listen, backlog, shown);
    } catch (const InheritedListenerRefused& e) {
        setupFailed(e.what());
    }
    const int webListener =
        options.web.empty() ? -1 : listenOn(options.web, std::max(kLeastBacklog, kBacklogPerNode * options.nodes), webShown, "--web");
    // Sessions fork from an engine made once here (the image build); no
    // transparent huge pages for it, as for a session's own (ServeSession).
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    Session::prepareForForks(settings.setup, settings.build, settings.paths);
    installSignalPipe();
    const std::string what = " for " + counted(options.nodes, "node") + ", " + options.build + " build, tree " + options.bbs;
    if (listener >= 0) printLine("listening on " + shown + what);
    if (webListener >= 0) printLine("web page on http://" + webShown + "/" + what);
    WebListenerSettings web;
    web.session = settings;
    // The page takes code page 437 and ANSI: what it draws is a DOS ANSI terminal.
    web.session.charset = ServeSessionSettings::Charset::Cp437;
    web.session.terminalFlags = terminalFlagsOf(options.webTerminal.empty() ? "ansi" : options.webTerminal);
    web.port = webListener >= 0 ? std::stoi(webShown.substr(webShown.rfind(':') + 1)) : 0;
    web.names = options.webNames;
    Server server(options, std::move(settings), listener, shown, std::move(claims));
    if (webListener >= 0) server.addWeb(webListener, "web " + webShown, std::move(web));
    server.run();
}

}  // namespace

void addServeCommand(CLI::App& app) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App* cmd = app.add_subcommand(
        "serve", "Let callers dial in over telnet: many nodes at once, each caller's session running the plug-in "
                 "for its node on the BBS tree");
    cmd->add_option("--bbs", options->bbs, "the BBS tree (with its tarnhost.toml); sessions change it as runs do")
        ->required();
    cmd->add_option("--listen", options->listen,
                    "the numeric address and port to listen on ([ADDR]:PORT for IPv6; port 0 picks a free one; "
                    "0.0.0.0 takes callers from every interface; fd:N a listening socket handed over, as inetd's "
                    "wait services and systemd's sockets do)")
        ->capture_default_str();
    cmd->add_option("--web", options->web,
                    "also (or, without --listen, only) serve callers in a web browser: the terminal page at "
                    "http://ADDR:PORT/ and the caller's line as a WebSocket, on this numeric address and port "
                    "(127.0.0.1:8080 for this machine only; port 0 picks a free one)");
    cmd->add_option("--web-name", options->webNames,
                    "a host name callers' browsers reach the page by, as their address bar shows it (bbs.example.org, "
                    "bbs.example.org:8443), once for each; also over https, for a web server in front that adds TLS. "
                    "Without it the page's line takes only a numeric address or localhost, so that another site "
                    "cannot point its own name at this machine and reach the board")
        ->check([](const std::string& name) {
            return WebConnection::isHostName(name) ? std::string() : "not a host name: " + name;
        });
    cmd->add_option("--web-terminal", options->webTerminal,
                    "the terminal web callers get (default ansi; the page draws no AVATAR)")
        ->check(CLI::IsMember({"ansi", "ascii"}));
    cmd->add_option("--charset", options->charset,
                    "what telnet callers' terminals take: cp437, as a DOS terminal, or utf-8, for a terminal of today "
                    "(code page 437 and the DOS terminal's screen turned into UTF-8 and VT codes)")
        ->check(CLI::IsMember({"cp437", "utf-8"}))
        ->capture_default_str();
    cmd->add_option("--terminal", options->terminal,
                    "the terminal every telnet caller gets, whatever it reports (without it: ANSI for a caller that "
                    "reports its terminal type, else the tree's user flags)")
        ->check(CLI::IsMember({"ansi", "avatar", "ascii"}));
    cmd->add_option("--nodes", options->nodes,
                    "the nodes, 1 to N; a caller beyond them is told the board is full (default: the settings' "
                    "nodes = N, else 4)")
        ->check(CLI::Range(1, kMostNodes))
        ->capture_default_str();
    addBuildOption(*cmd, options->build);
    cmd->add_option("--image", options->image, "the image the image build runs (default: the built NODEMSG.EXE)");
    cmd->add_option("--idle", options->idleSeconds,
                    "end a session whose caller types nothing, or takes no output, for this many seconds")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    cmd->add_option("--log", options->log,
                    "append every line to this file too (created if absent, never through a link); SIGHUP reopens "
                    "it, for log rotation");
    addLimitOptions(*cmd, options->limits);
    cmd->callback([options, cmd] {
        options->telnet = options->web.empty() || cmd->count("--listen") > 0;
        options->nodesGiven = cmd->count("--nodes") > 0;
        serve(*options);
    });
}

}  // namespace tarn
