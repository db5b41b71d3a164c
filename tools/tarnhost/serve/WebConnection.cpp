#include "tools/tarnhost/serve/WebConnection.h"

#include <arpa/inet.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/serve/NodeClaims.h"
#include "tools/tarnhost/serve/PageAssets.h"
#include "tools/tarnhost/serve/ServeLog.h"
#include "tools/tarnhost/serve/WebLineBridge.h"

namespace tarn {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr std::string_view kLinePath = "/line";
constexpr auto kStep = std::chrono::milliseconds(100);
// How long the bridge has to give the browser the session's last bytes.
constexpr auto kBridgeLinger = std::chrono::seconds(3);
constexpr int kStoppingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// A stopping signal waiting (they are blocked in a session's process).
bool stopPending() {
    sigset_t pending;
    sigpending(&pending);
    for (int s : kStoppingSignals)
        if (sigismember(&pending, s) == 1) return true;
    return false;
}

// Runs the io_context until done or a stop is asked for; false on a stop.
template <class Done>
bool runUntil(net::io_context& io, const Done& done) {
    while (!done()) {
        if (stopPending()) return false;
        io.restart();
        io.run_one_for(kStep);
    }
    return true;
}


// Whose page a request's Host names. A numeric address or localhost must
// carry the listener's port. Any other name is taken only when the sysop gave
// it (--web-name), with a port or without one, or with the listener's port
// added: a page whose own name was pointed at this machine (DNS rebinding)
// sends that name as both Host and Origin, so a matching Origin is not enough.
enum class HostKind { Foreign, Address, Named };

HostKind hostKind(std::string_view host, const WebListenerSettings& settings) {
    const std::string suffix = ":" + std::to_string(settings.port);
    for (const std::string& given : settings.names) {
        if (strncasecmp(given.c_str(), host.data(), host.size()) == 0 && given.size() == host.size()) return HostKind::Named;
        if (given.find(':') == std::string::npos && host.size() == given.size() + suffix.size() &&
            strncasecmp(given.c_str(), host.data(), given.size()) == 0 && host.substr(given.size()) == suffix)
            return HostKind::Named;
    }
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return HostKind::Foreign;
    std::string name(host.substr(0, host.size() - suffix.size()));
    if (name == "localhost") return HostKind::Address;
    unsigned char address[16];
    const bool numeric = name.size() > 2 && name.front() == '[' && name.back() == ']'
                             ? ::inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), address) == 1
                             : ::inet_pton(AF_INET, name.c_str(), address) == 1;
    return numeric ? HostKind::Address : HostKind::Foreign;
}

// The page's own origin: http:// and the Host, or for a named host https://
// too (a web server of the sysop's in front of the board that adds TLS).
bool originIsThePages(std::string_view origin, std::string_view host, HostKind kind) {
    const std::string h(host);
    if (kind == HostKind::Foreign) return false;
    return origin == "http://" + h || (kind == HostKind::Named && origin == "https://" + h);
}

std::string_view pathOf(std::string_view target) {
    const std::size_t query = target.find('?');
    return query == std::string_view::npos ? target : target.substr(0, query);
}

using Request = http::request<http::empty_body>;

http::response<http::string_body> refusal(const Request& request, http::status status, std::string_view why) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.body() = std::string(why) + "\n";
    response.keep_alive(false);
    response.prepare_payload();
    return response;
}

class Connection {
public:
    Connection(int fd, int control, std::string peer, const WebListenerSettings& settings)
        : control_(control), peer_(std::move(peer)), settings_(settings), stream_(io_) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        stream_.socket().assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd);
    }

    int run() {
        for (int served = 0; served < WebConnection::kMostRequests; ++served) {
            std::optional<http::request_parser<http::empty_body>> parser(std::in_place);
            parser->header_limit(WebConnection::kHeaderLimit);
            bool done = false;
            beast::error_code error;
            stream_.expires_after(WebConnection::kRequestTime);
            http::async_read(stream_, buffer_, *parser, [&](beast::error_code ec, std::size_t) {
                error = ec;
                done = true;
            });
            if (!runUntil(io_, [&] { return done; }) || error) return kExitOk;   // gone, too slow or malformed
            Request request = parser->release();
            if (websocket::is_upgrade(request)) return upgrade(request);
            if (!answer(request)) return kExitOk;
        }
        return kExitOk;
    }

private:
    template <class Response>
    bool respond(Response& response) {
        bool done = false;
        beast::error_code error;
        stream_.expires_after(WebConnection::kRequestTime);
        http::async_write(stream_, response, [&](beast::error_code ec, std::size_t) {
            error = ec;
            done = true;
        });
        return runUntil(io_, [&] { return done; }) && !error;
    }

    // An asset, or the refusal; whether the connection goes on.
    bool answer(const Request& request) {
        const std::string_view path = pathOf(request.target());
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            auto response = refusal(request, http::status::method_not_allowed, "only GET and HEAD");
            response.set(http::field::allow, "GET, HEAD");
            respond(response);
            return false;
        }
        const PageAsset* asset = PageAssets::find(path);
        if (asset == nullptr) {
            auto response = refusal(request, path == kLinePath ? http::status::upgrade_required : http::status::not_found,
                                    path == kLinePath ? "the caller's line is a WebSocket" : "not found");
            if (path == kLinePath) response.set(http::field::upgrade, "websocket");
            respond(response);
            return false;
        }
        http::response<http::span_body<const char>> response{http::status::ok, request.version()};
        response.set(http::field::content_type, asset->contentType);
        response.set(http::field::cache_control, "no-cache");
        response.set("X-Content-Type-Options", "nosniff");
        // Everything from here (the line too); xterm.js sets styles inline.
        response.set("Content-Security-Policy",
                     "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
        response.body() = {asset->bytes.data(), asset->bytes.size()};
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        if (request.method() == http::verb::head) {
            http::response<http::empty_body> head{http::status::ok, request.version()};
            head.base() = response.base();
            return respond(head) && request.keep_alive();
        }
        return respond(response) && request.keep_alive();
    }

    int upgrade(const Request& request) {
        const std::string_view path = pathOf(request.target());
        if (path != kLinePath) {
            auto response = refusal(request, http::status::not_found, "not found");
            respond(response);
            return kExitOk;
        }
        const std::string_view host = request[http::field::host];
        const std::string_view origin = request[http::field::origin];
        if (!originIsThePages(origin, host, hostKind(host, settings_))) {
            auto response = refusal(request, http::status::forbidden, "the line is for this board's own page");
            respond(response);
            writeLine("web caller " + peer_ + " refused: Origin " +
                      (origin.empty() ? std::string("missing") : "\"" + std::string(origin) + "\"") + " for Host \"" +
                      std::string(host) + "\"");
            return kExitOk;
        }
        std::optional<NodeClaim> claim = askForNode();
        const int node = claim ? claim->node() : 0;
        stream_.expires_never();
        WebLineBridge::WebSocket ws(std::move(stream_));
        WebLineBridge::limit(ws);
        bool done = false;
        beast::error_code error;
        ws.async_accept(request, [&](beast::error_code ec) {
            error = ec;
            done = true;
        });
        if (!runUntil(io_, [&] { return done; }) || error) return kExitOk;
        if (node <= 0) return tellBusy(ws);

        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return kExitInternalError;
        WebLineBridge bridge(io_, ws, pair[0], [&](const std::string& why) {
            writeLine("node " + std::to_string(node) + " web caller " + peer_ + " cut off: " + why);
        });
        std::promise<void> finished;
        std::future<void> bridgeDone = finished.get_future();
        std::thread bridging([&] {
            bridge.run();
            finished.set_value();
        });
        int code = kExitInternalError;
        try {
            code = ServeSession::run(settings_.session, pair[1], *claim, peer_);
        } catch (const std::exception& e) {
            writeLine("node " + std::to_string(node) + ": " + e.what());
        }
        if (bridgeDone.wait_for(kBridgeLinger) != std::future_status::ready) io_.stop();
        bridging.join();
        return code;
    }

    // The node the server gives this caller, with its claim on the tree, or
    // nothing when all are busy.
    std::optional<NodeClaim> askForNode() {
        const unsigned char ask = WebConnection::kAskForNode;
        if (::send(control_, &ask, 1, MSG_NOSIGNAL) != 1) return std::nullopt;
        unsigned char node = WebConnection::kNoNode;
        iovec part{&node, 1};
        alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = room;
        message.msg_controllen = sizeof room;
        if (::recvmsg(control_, &message, MSG_CMSG_CLOEXEC) != 1 || node == WebConnection::kNoNode) return std::nullopt;
        const cmsghdr* rights = CMSG_FIRSTHDR(&message);
        if (rights == nullptr || rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS) return std::nullopt;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
        return NodeClaim(node, fd);
    }

    int tellBusy(WebLineBridge::WebSocket& ws) {
        const std::string text = "\r\nThis board's nodes are all busy; please call again later.\r\n";
        ws.binary(true);
        bool done = false;
        beast::error_code error;
        ws.async_write(net::buffer(text), [&](beast::error_code ec, std::size_t) {
            error = ec;
            done = true;
        });
        if (!runUntil(io_, [&] { return done; }) || error) return kExitOk;
        done = false;
        ws.async_close(websocket::close_code::try_again_later, [&](beast::error_code) { done = true; });
        runUntil(io_, [&] { return done; });
        return kExitOk;
    }

    // A line of the server's log, from this connection's process.
    void writeLine(const std::string& line) const {
        try {
            ServeLog(settings_.session.logPath).write("tarnhost serve: " + line);
        } catch (const ServeLogRefused&) {
            ServeLog().write("tarnhost serve: " + line);
        }
    }

    int control_;
    std::string peer_;
    const WebListenerSettings& settings_;
    net::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

}  // namespace

bool WebConnection::isHostName(const std::string& given) {
    const std::size_t colon = given.find(':');
    const std::string name = given.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = given.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) < 1 || std::stoi(port) > 65535)
            return false;
    }
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.') return false;
    bool letter = false;
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alpha && !(c >= '0' && c <= '9') && c != '-') return false;
        letter = letter || alpha;
        if (++label > 63) return false;
    }
    return letter;   // all digits and dots is an address, not a name
}

int WebConnection::run(int fd, int control, const std::string& peer, const WebListenerSettings& settings) {
    Connection connection(fd, control, peer, settings);
    const int code = connection.run();
    ::close(control);
    return code;
}

}  // namespace tarn
