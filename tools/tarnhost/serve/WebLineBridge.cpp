#include "tools/tarnhost/serve/WebLineBridge.h"

#include <libtelnet.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "toolbase/Cp437.h"

namespace tarn {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// What the bridge agrees to, as an ANSI terminal's telnet client: binary both
// ways, the host's echo, no go-ahead, and it tells its window and type.
const telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};
// The page's screen: 80 x 25, as NAWS gives it.
constexpr char kWindow[] = {0, 80, 0, 25};
// Output read from the line is held for the browser up to this much; more
// waits in the socket pair until the browser takes what it has.
constexpr std::size_t kHeldForBrowser = 64 * 1024;

}  // namespace

WebLineBridge::WebLineBridge(net::io_context& io, WebSocket& socket, int lineFd,
                             std::function<void(const std::string&)> onBound)
    : io_(io), ws_(socket), line_(io), onBound_(std::move(onBound)) {
    line_.assign(net::local::stream_protocol(), lineFd);
    telnet_ = telnet_init(kClientOptions, &WebLineBridge::onTelnet, 0, this);
}

WebLineBridge::~WebLineBridge() {
    if (telnet_ != nullptr) telnet_free(telnet_);
}

void WebLineBridge::limit(WebSocket& socket) {
    socket.read_message_max(kMessageLimit);
    socket.auto_fragment(false);
    // The handshake and the closing handshake are bounded; the line's own idle
    // limit bounds the rest.
    socket.set_option(websocket::stream_base::timeout{std::chrono::seconds(10), websocket::stream_base::none(), false});
}

void WebLineBridge::onTelnet(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<WebLineBridge*>(self)->handleTelnet(*event);
}

void WebLineBridge::handleTelnet(telnet_event_t& event) {
    switch (event.type) {
        case TELNET_EV_DATA: toBrowser_.append(event.data.buffer, event.data.size); break;
        case TELNET_EV_SEND: toLine_.append(event.data.buffer, event.data.size); break;
        case TELNET_EV_DO:
            if (event.neg.telopt == TELNET_TELOPT_NAWS) telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, kWindow, 4);
            break;
        case TELNET_EV_TTYPE:
            if (event.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet_, kTerminalType);
            break;
        default: break;
    }
}

void WebLineBridge::run() {
    ws_.binary(true);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
        // Acted on once the read that met the ping has returned.
        if (kind == websocket::frame_type::ping && ++pings_ == kMostPings + 1)
            net::post(io_, [this] { browserEnded("more than " + std::to_string(kMostPings) + " pings without a message"); });
    });
    readLine();
    readBrowser();
    io_.restart();
    io_.run();
}

void WebLineBridge::readLine() {
    if (!lineOpen_ || lineReading_ || toBrowser_.size() >= kHeldForBrowser) return;
    lineReading_ = true;
    line_.async_read_some(net::buffer(lineChunk_), [this](beast::error_code ec, std::size_t n) {
        lineReading_ = false;
        if (ec) {
            lineEnded();
            return;
        }
        telnet_recv(telnet_, lineChunk_, n);
        writeLine();
        writeBrowser();
        readLine();
    });
}

void WebLineBridge::writeBrowser() {
    if (browserWriting_ || !browserOpen_ || closing_) return;
    if (toBrowser_.empty()) {
        if (!lineOpen_) closeBrowser();
        return;
    }
    writingBrowser_.swap(toBrowser_);
    toBrowser_.clear();
    browserWriting_ = true;
    ws_.async_write(net::buffer(writingBrowser_), [this](beast::error_code ec, std::size_t) {
        browserWriting_ = false;
        if (ec) {
            browserEnded({});
            return;
        }
        writeBrowser();
        readLine();
    });
}

void WebLineBridge::readBrowser() {
    if (!browserOpen_ || browserReading_ || lineWriting_ || !toLine_.empty()) return;
    browserReading_ = true;
    ws_.async_read(message_, [this](beast::error_code ec, std::size_t) {
        browserReading_ = false;
        if (ec) {
            browserEnded(ec == websocket::error::message_too_big
                             ? "a message over " + std::to_string(kMessageLimit) + " bytes"
                             : std::string());
            return;
        }
        pings_ = 0;
        std::string keys = beast::buffers_to_string(message_.data());
        message_.consume(message_.size());
        // A text message is UTF-8: its characters as the code page's bytes.
        if (!ws_.got_binary()) keys = Cp437::fromUtf8(keys);
        if (lineOpen_) telnet_send(telnet_, keys.data(), keys.size());
        writeLine();
        readBrowser();
    });
}

void WebLineBridge::writeLine() {
    if (lineWriting_ || toLine_.empty() || !lineOpen_) return;
    writingLine_.swap(toLine_);
    toLine_.clear();
    lineWriting_ = true;
    net::async_write(line_, net::buffer(writingLine_), [this](beast::error_code ec, std::size_t) {
        lineWriting_ = false;
        if (ec) {
            lineEnded();
            return;
        }
        writeLine();
        readBrowser();
    });
}

void WebLineBridge::lineEnded() {
    if (!lineOpen_) return;
    lineOpen_ = false;
    toLine_.clear();
    writeBrowser();   // the last bytes, then the closing handshake
}

void WebLineBridge::closeBrowser() {
    if (closing_ || !browserOpen_) return;
    closing_ = true;
    ws_.async_close(websocket::close_code::normal, [this](beast::error_code) {
        browserOpen_ = false;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        line_.close(ignored);
    });
}

void WebLineBridge::browserEnded(const std::string& bound) {
    if (bound_.empty() && !bound.empty()) {
        bound_ = bound;
        onBound_(bound);
    }
    if (!browserOpen_) return;
    browserOpen_ = false;
    beast::error_code ignored;
    if (!bound.empty() && !closing_) {
        // Tell the browser why, then end at once: nothing more is read from it.
        closing_ = true;
        ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, bound),
                        [this](beast::error_code) {
                            beast::error_code ignoredToo;
                            beast::get_lowest_layer(ws_).socket().close(ignoredToo);
                        });
    } else if (bound.empty()) {
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }
    // The session sees its caller hang up.
    line_.shutdown(net::socket_base::shutdown_both, ignored);
}

}  // namespace tarn
