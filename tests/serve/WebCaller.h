// A web caller for the tests: a WebSocket client over Boost.Beast on
// 127.0.0.1 that dials tarnhost serve --web's line as the page does (with the
// page's own Origin, or another), keeps every byte of every message it gets,
// and can also misbehave as a hostile client would: messages over the limit,
// a fragmented message that never ends, pings without end. Every wait is
// bounded.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace tarn::test {

class WebCaller {
public:
    struct Dial {
        std::string host;     // the Host header: empty for 127.0.0.1:PORT
        std::string origin;   // the Origin header: empty for http://HOST; "-" for none
        std::string target = "/line";
    };
    WebCaller(int port, const Dial& dial);
    explicit WebCaller(int port) : WebCaller(port, Dial{}) {}
    ~WebCaller();
    WebCaller(const WebCaller&) = delete;
    WebCaller& operator=(const WebCaller&) = delete;

    // Whether the WebSocket is open; else the HTTP status the server answered
    // the handshake with (0 when there was no answer).
    bool connected() const { return open_; }
    int refusedWith() const { return refusedStatus_; }
    int localPort() const { return localPort_; }

    // Keys as one binary message (or a text message); false when the write failed.
    bool type(std::string_view keys, bool text = false);
    // Reads until the bytes received hold text (true) or the limit passes or
    // the server closes (false).
    bool waitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until the server closes (true) or the limit passes.
    bool waitForClose(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The example's prompts answered as they come, until the server closes.
    bool answerPrompts(std::chrono::milliseconds limit = std::chrono::seconds(60));

    // The hostile ways. Each returns whether the writes went out (a server
    // that ends the connection midway makes them fail).
    bool sendFragments(std::size_t count, std::size_t size);   // never the last fragment
    bool sendPings(std::size_t count);
    bool sendMessageOf(std::size_t size);

    const std::string& received() const { return data_; }
    bool closedByServer() const { return closed_; }
    // The close frame's code and reason, when the server sent one.
    int closeCode() const { return closeCode_; }
    const std::string& closeReason() const { return closeReason_; }

private:
    struct State;
    bool readOnce(std::chrono::milliseconds limit);

    std::unique_ptr<State> state_;
    bool open_ = false;
    int refusedStatus_ = 0;
    int localPort_ = 0;
    std::string data_;
    bool closed_ = false;
    int closeCode_ = 0;
    std::string closeReason_;
};

}  // namespace tarn::test
