// One browser's connection to tarnhost serve --web, in a process of its own:
// HTTP requests for the terminal page and its assets (PageAssets; any other
// path is 404), and the caller's line as a WebSocket at /line. A line gets a
// node from the server (over the control socket pair: kAskForNode, answered
// with the node or kNoNode) and then runs as a session of that node, its
// WebSocket bridged to the session's telnet line (WebLineBridge).
//
// Bounds: a request's header at most kHeaderLimit bytes, with no body, within
// kRequestTime; a WebSocket's Origin must be the page's own (http://HOST of
// the request, HOST naming this listener by a numeric address or localhost:
// a page of another site, or a name that only resolves here, is refused with
// 403).
#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tools/tarnhost/serve/ServeSession.h"

namespace tarn {

struct WebListenerSettings {
    int port = 0;                // the port the listener has, for the Host check
    std::vector<std::string> names;   // host names (and ports) the page may be reached by, besides addresses
    ServeSessionSettings session;
};

class WebConnection {
public:
    static constexpr unsigned char kAskForNode = 'N';
    static constexpr unsigned char kNoNode = 0;
    static constexpr std::size_t kHeaderLimit = 8 * 1024;
    static constexpr auto kRequestTime = std::chrono::seconds(10);
    // Requests served on one connection before it is closed.
    static constexpr int kMostRequests = 32;

    // A DNS host name (letters, digits, hyphens and dots; not an address),
    // with or without a port.
    static bool isHostName(const std::string& name);

    // Serves the connection (fd) until it closes; the process's exit code.
    static int run(int fd, int control, const std::string& peer, const WebListenerSettings& settings);
};

}  // namespace tarn
