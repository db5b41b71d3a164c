// One caller's telnet connection, as tarnhost serve speaks it: the protocol
// done by libtelnet, the caller's bytes sent unchanged but for the doubling of
// 0xFF, the caller's keys taken from the data alone.
//
// The host asks for binary transmission both ways, says it will echo (so the
// client echoes nothing locally, and the host echoes nothing either: the
// plug-in never does) and that go-ahead is suppressed both ways, and asks for
// the client's window size (NAWS), which is only noted, and for its terminal
// type (TTYPE), which the session takes as a sign of an ANSI terminal (see
// ServeSession). A CR from the client,
// alone or as CR NUL or CR LF, is one Enter; any other NUL is no key. Option
// negotiations and other IAC sequences are never keys, nor is any byte of a
// subnegotiation, however long.
//
// Nothing here waits without a bound: output that the caller does not take for
// the idle limit, a wait for a key that lasts as long, a closed connection and
// a stop asked for by a signal all end the connection, and once ended it stays ended
// with its reason. Keys typed ahead are kept up to kTypeAhead; more are dropped
// and counted. What waits to be written is bounded too: a client that keeps
// sending requests and reads none of the answers is hung up on. Waits let the
// signals of waitMask in, so that a stop asked for by one ends them at once.
#pragma once
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tarnhost/serve/TelnetAnswers.h"

struct telnet_t;
union telnet_event_t;

namespace tarn {

class TelnetConnection {
public:
    static constexpr std::size_t kTypeAhead = 256;

    // fd: a connected socket, which the connection owns from now on. stopRequested is
    // set by the process's signal handler; waitMask is the signal mask to wait
    // with (the stopping signals let in).
    TelnetConnection(int fd, std::chrono::seconds idle, const volatile std::sig_atomic_t* stopRequested,
                     const sigset_t& waitMask);
    ~TelnetConnection();
    TelnetConnection(const TelnetConnection&) = delete;
    TelnetConnection& operator=(const TelnetConnection&) = delete;

    // Sends the host's option requests and waits for the client's answers,
    // yes or no, until the last is in (at most settleFor), so that its modes
    // and window size are known before the first byte for the caller.
    void negotiate(std::chrono::milliseconds settleFor);

    // Bytes for the caller; false once the connection has ended (nothing is sent then).
    bool send(std::string_view bytes);
    // Everything queued for the caller, sent.
    bool flush();
    // The next key the caller types; nothing when the connection ends first.
    std::optional<std::uint16_t> waitKey();
    // A key already typed, without waiting.
    std::optional<std::uint16_t> pollKey();

    // Sends what is queued, closes the host's side and lets the client close
    // its own (at most lingerFor), so that the caller gets the last bytes. A
    // caller hung up on for idleness or for a stop is told so first.
    void close(std::chrono::milliseconds lingerFor);

    bool ended() const { return !endReason_.empty(); }
    const std::string& endReason() const { return endReason_; }
    // "80x25" as the client last told it, or empty.
    std::string windowSize() const;
    // The terminal type the client reported (TTYPE), or empty when it told none.
    const std::string& terminalType() const { return terminalType_; }
    std::size_t keysDropped() const { return keysDropped_; }
    // The keys typed that nobody has taken yet, with what has arrived by now,
    // taken from the connection.
    std::vector<std::uint16_t> takeWaitingKeys();

private:
    static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(telnet_event_t& event);
    void takeData(const char* bytes, std::size_t size);
    void end(std::string reason, std::string_view farewell = {});
    // Reads what the client has sent, if anything; false when the connection ended.
    bool readIncoming();
    // Waits for the socket (events) until the deadline; the poll result bits,
    // or 0 when the deadline passed (the connection then ends with timeoutReason,
    // unless that is empty) or a stop was asked for (the connection ends).
    short waitFor(short events, std::chrono::steady_clock::time_point deadline, const std::string& timeoutReason);
    // flush, ending the connection when the client takes nothing for stall.
    bool flushWithin(std::chrono::milliseconds stall);
    bool stopAsked();

    int fd_;
    telnet_t* telnet_ = nullptr;
    std::chrono::seconds idle_;
    const volatile std::sig_atomic_t* stopRequested_;
    sigset_t waitMask_;
    std::string pending_;   // protocol bytes not yet written
    std::chrono::steady_clock::time_point pendingSince_{};
    std::deque<std::uint16_t> keys_;
    std::size_t keysDropped_ = 0;
    bool afterCr_ = false;
    bool inAbandonedSubnegotiation_ = false;
    int windowWidth_ = 0, windowHeight_ = 0;
    TelnetAnswers answers_;
    bool askedForType_ = false, typeAwaited_ = false;
    std::string terminalType_;
    std::string endReason_;
    std::string_view farewell_;   // what the caller is told as the connection ends, if anything
};

}  // namespace tarn
