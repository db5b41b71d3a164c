// A web caller's WebSocket joined to its session's telnet line (a socket pair
// to TelnetLine): the bytes the session puts on the line go to the browser as
// binary messages, without the telnet protocol, and the browser's messages
// are the caller's keys (0xFF doubled for telnet). The bridge speaks telnet as
// an ANSI terminal of 80 x 25 would: it agrees to binary transmission, the
// host's echo and no go-ahead, tells its window and reports the terminal type
// ANSI. libtelnet does the telnet, Boost.Beast the WebSocket.
//
// Bounds, each ending this caller only: a message over kMessageLimit bytes
// (its frames together; a fragmented message that never ends reaches it:
// Beast closes with 1009, too big), more than kMostPings pings between two
// messages (closed with 1008, policy, saying so), and a browser that takes no
// output (the line's idle limit then ends the session). Either side's end
// ends the other: a browser that goes is a hang-up, a session that ends closes
// the WebSocket with a normal close.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace tarn {

class WebLineBridge {
public:
    using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;
    static constexpr std::size_t kMessageLimit = 4096;
    static constexpr int kMostPings = 32;
    static constexpr const char* kTerminalType = "ANSI";

    // lineFd: the bridge's end of the socket pair, owned from now on; onBound
    // is told, as it happens, why the bridge ends the WebSocket at a bound.
    WebLineBridge(boost::asio::io_context& io, WebSocket& socket, int lineFd,
                  std::function<void(const std::string&)> onBound);
    ~WebLineBridge();
    WebLineBridge(const WebLineBridge&) = delete;
    WebLineBridge& operator=(const WebLineBridge&) = delete;

    // Sets the WebSocket's limits; call before the handshake.
    static void limit(WebSocket& socket);

    // Runs until both sides have ended (on the io_context's thread).
    void run();

private:
    static void onTelnet(telnet_t*, telnet_event_t* event, void* self);
    void handleTelnet(telnet_event_t& event);
    void readLine();
    void writeBrowser();
    void readBrowser();
    void writeLine();
    void lineEnded();
    void closeBrowser();
    void browserEnded(const std::string& bound);

    boost::asio::io_context& io_;
    WebSocket& ws_;
    boost::asio::local::stream_protocol::socket line_;
    telnet_t* telnet_ = nullptr;
    char lineChunk_[4096];
    std::string toBrowser_, writingBrowser_;
    std::string toLine_, writingLine_;
    boost::beast::flat_buffer message_;
    int pings_ = 0;
    bool lineOpen_ = true, browserOpen_ = true;
    bool browserWriting_ = false, lineWriting_ = false, closing_ = false;
    bool lineReading_ = false, browserReading_ = false;
    std::string bound_;
    std::function<void(const std::string&)> onBound_;
};

}  // namespace tarn
