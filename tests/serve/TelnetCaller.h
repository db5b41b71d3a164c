// A caller for the tests: a telnet client over libtelnet on 127.0.0.1 that
// agrees to what tarnhost serve asks (binary both ways, the server's echo,
// no go-ahead) and tells its window as 80 x 25. It keeps every data byte the
// server sent, and can also write bytes past the protocol, as a hostile
// client would. Every wait is bounded.
#pragma once
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <utility>

struct telnet_t;
union telnet_event_t;

namespace tarn::test {

class TelnetCaller {
public:
    // Connects; connected() says whether that worked. answer: whether the
    // client speaks telnet at all (false: a raw TCP client that ignores the
    // server's requests and reads IAC sequences as data). terminalType: what
    // it tells when asked for its terminal type (empty: it will not tell).
    explicit TelnetCaller(int port, bool answer = true, std::string terminalType = {});
    ~TelnetCaller();
    TelnetCaller(const TelnetCaller&) = delete;
    TelnetCaller& operator=(const TelnetCaller&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The port this caller connects from, as the server's log names it.
    int localPort() const { return localPort_; }
    // Keys as data (0xFF doubled by libtelnet); false when the write failed.
    bool type(std::string_view keys);
    // Bytes as they are, past the protocol.
    bool writeRaw(std::string_view bytes);
    // Reads until the data received holds text (true) or the limit passes or
    // the server closes (false).
    bool waitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until the server closes the connection (true) or the limit passes.
    bool waitForClose(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Answers the example's prompts as they come (the space bar for prompt
    // 234, Enter for the press-Enter prompt) until the server closes (true) or
    // the limit passes.
    bool answerPrompts(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Closes our side at once.
    void hangUp();
    // Resets the connection (closes with SO_LINGER 0), as a client that goes
    // with our output unread does.
    void reset();

    const std::string& received() const { return data_; }
    bool closedByServer() const { return closed_; }
    // The server's requests seen, as ("WILL", option) and ("DO", option).
    const std::set<std::pair<std::string, int>>& serverRequests() const { return requests_; }

private:
    static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(telnet_event_t& event);
    // One read (waiting at most ms); false when the server closed.
    bool readOnce(int ms);

    int fd_ = -1;
    int localPort_ = 0;
    bool answer_;
    std::string terminalType_;
    telnet_t* telnet_ = nullptr;
    std::string data_;
    bool closed_ = false;
    std::set<std::pair<std::string, int>> requests_;
};

}  // namespace tarn::test
