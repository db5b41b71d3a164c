#include "tests/serve/WebCaller.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tests/serve/serve_fixture.h"

namespace tarn::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct WebCaller::State {
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    bool reading = false;

    // Runs until done() or the limit passes; false on the limit.
    template <class Done>
    bool runFor(std::chrono::milliseconds limit, const Done& done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            io.restart();
            io.run_one_for(std::chrono::milliseconds(50));
        }
        return true;
    }
};

namespace {
constexpr auto kStepLimit = std::chrono::seconds(30);
}

WebCaller::WebCaller(int port, const Dial& dial) : state_(std::make_unique<State>()) {
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(state_->ws).socket();
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    if (ec) return;
    localPort_ = socket.local_endpoint(ec).port();
    const std::string host = dial.host.empty() ? "127.0.0.1:" + std::to_string(port) : dial.host;
    const std::string origin = dial.origin.empty() ? "http://" + host : dial.origin;
    state_->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
        if (origin != "-") request.set(http::field::origin, origin);
    }));
    state_->ws.binary(true);
    websocket::response_type response;
    bool done = false;
    state_->ws.async_handshake(response, host, dial.target, [&](beast::error_code e) {
        ec = e;
        done = true;
    });
    if (!state_->runFor(kStepLimit, [&] { return done; })) return;
    if (ec) {
        refusedStatus_ = static_cast<int>(response.result_int());
        return;
    }
    open_ = true;
}

WebCaller::~WebCaller() {
    beast::error_code ignored;
    beast::get_lowest_layer(state_->ws).socket().close(ignored);
}

bool WebCaller::type(std::string_view keys, bool text) {
    if (!open_) return false;
    state_->ws.text(text);
    bool done = false;
    beast::error_code ec;
    state_->ws.async_write(net::buffer(keys.data(), keys.size()), [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    const bool ok = state_->runFor(kStepLimit, [&] { return done; }) && !ec;
    state_->ws.binary(true);
    return ok;
}

bool WebCaller::readOnce(std::chrono::milliseconds limit) {
    if (!open_ || closed_) return false;
    if (!state_->reading) {
        state_->reading = true;
        state_->ws.async_read(state_->buffer, [this](beast::error_code ec, std::size_t) {
            state_->reading = false;
            if (ec) {
                closed_ = true;
                closeCode_ = state_->ws.reason().code;
                closeReason_ = std::string(state_->ws.reason().reason);
                return;
            }
            data_ += beast::buffers_to_string(state_->buffer.data());
            state_->buffer.consume(state_->buffer.size());
        });
    }
    state_->runFor(limit, [&] { return !state_->reading; });
    return !closed_;
}

bool WebCaller::waitFor(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (data_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readOnce(left)) return data_.find(text) != std::string::npos;
    }
    return true;
}

bool WebCaller::waitForClose(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !open_) return closed_;
        readOnce(left);
    }
    return true;
}

bool WebCaller::answerPrompts(std::chrono::milliseconds limit) {
    if (!waitFor(serve::kReadOn, limit) || !type(" ")) return waitForClose(limit);
    if (!waitFor(serve::kPressEnter, limit) || !type("\r")) return waitForClose(limit);
    return waitForClose(limit);
}

bool WebCaller::sendFragments(std::size_t count, std::size_t size) {
    if (!open_) return false;
    const std::string piece(size, 'x');
    for (std::size_t i = 0; i < count; ++i) {
        bool done = false;
        beast::error_code ec;
        state_->ws.async_write_some(false, net::buffer(piece), [&](beast::error_code e, std::size_t) {
            ec = e;
            done = true;
        });
        if (!state_->runFor(kStepLimit, [&] { return done; }) || ec) return false;
    }
    return true;
}

bool WebCaller::sendPings(std::size_t count) {
    if (!open_) return false;
    for (std::size_t i = 0; i < count; ++i) {
        bool done = false;
        beast::error_code ec;
        state_->ws.async_ping({}, [&](beast::error_code e) {
            ec = e;
            done = true;
        });
        if (!state_->runFor(kStepLimit, [&] { return done; }) || ec) return false;
    }
    return true;
}

bool WebCaller::sendMessageOf(std::size_t size) { return type(std::string(size, 'y')); }

}  // namespace tarn::test
