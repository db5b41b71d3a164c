#include "tools/tarnhost/serve/TelnetConnection.h"

#include <cstddef>
#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarn {

namespace {

using Clock = std::chrono::steady_clock;

// What the host does and lets the client do, and so what it asks for at the
// start (WILL for each it does, DO for each it lets the client do); libtelnet
// answers the client's requests from this table and refuses every other option.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Output is written once this much is queued, or once the oldest queued byte
// has waited this long, and always before a wait for a key.
constexpr std::size_t kWriteAt = 4096;
constexpr auto kWriteAfter = std::chrono::milliseconds(20);
constexpr std::size_t kReadChunk = 4096;
// The most the line holds for the caller beyond the kernel's socket buffer.
// The plug-in's output is queued in slices of kWriteAt and written before the
// next (at most three slices with every 0xFF doubled), so only the protocol's
// answers to a client that keeps asking and reads nothing come past this.
constexpr std::size_t kMostHeld = 64 * 1024;
constexpr std::size_t kNawsSize = 4;
constexpr std::size_t kLongestType = 40;
constexpr std::size_t kMostDrained = 64;   // chunks read and dropped at the close
// What a caller hung up on is told.
constexpr std::string_view kIdleFarewell = "\r\n\r\nYou were idle too long, so the board hangs up. Please call again.\r\n";
constexpr std::string_view kStopFarewell = "\r\n\r\nSorry, the board is going down and hangs up now. Please call again later.\r\n";

std::string secondsText(std::chrono::milliseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// Whether libtelnet gave up on a subnegotiation in the middle: past its
// buffer, or at an IAC that neither ends it nor doubles a 0xFF. It then hands
// on the rest as data, which is not the caller's keys up to the IAC SE that
// ends it. Told by the message, as the library's 0.21 leaves the error code
// unset in its warnings.
bool abandonsSubnegotiation(const telnet_event_t::error_t& warning) {
    const std::string_view message = warning.msg != nullptr ? warning.msg : "";
    return message.rfind("subnegotiation buffer size limit", 0) == 0 ||
           message.rfind("unexpected byte after IAC inside SB", 0) == 0;
}

// Why a read or write on the caller's socket failed. A caller that goes while
// our output is still unread resets the connection (the kernel's way of
// closing a socket with data waiting): that is the caller hanging up, whether
// the read or the write sees it first.
std::string failureReason(int error) {
    if (error == EPIPE || error == ECONNRESET) return "the caller closed the connection";
    return std::string("the connection failed (") + std::strerror(error) + ")";
}

}  // namespace

TelnetConnection::TelnetConnection(int fd, std::chrono::seconds idle, const volatile std::sig_atomic_t* stopRequested,
                                   const sigset_t& waitMask)
    : fd_(fd), idle_(idle), stopRequested_(stopRequested), waitMask_(waitMask) {
    telnet_ = telnet_init(kOptions, &TelnetConnection::onEvent, 0, this);
    if (telnet_ == nullptr) end("the host could not set up the telnet protocol");
}

TelnetConnection::~TelnetConnection() {
    if (telnet_ != nullptr) telnet_free(telnet_);
    if (fd_ >= 0) ::close(fd_);
}

void TelnetConnection::onEvent(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetConnection*>(self)->handle(*event);
}

void TelnetConnection::handle(telnet_event_t& event) {
    switch (event.type) {
        case TELNET_EV_DATA: takeData(event.data.buffer, event.data.size); break;
        case TELNET_EV_SEND:
            if (ended()) break;
            if (pending_.empty()) pendingSince_ = Clock::now();
            pending_.append(event.data.buffer, event.data.size);
            if (pending_.size() > kMostHeld)
                end("the host hung up on a caller that sends and reads nothing (more than " +
                    std::to_string(kMostHeld / 1024) + " KiB held for it past the socket buffer)");
            break;
        case TELNET_EV_WILL:
            // A client that will tell its terminal type is asked for it, and
            // its answer awaited as the others are.
            if (event.neg.telopt == TELNET_TELOPT_TTYPE && !askedForType_) {
                askedForType_ = true;
                typeAwaited_ = true;
                telnet_ttype_send(telnet_);
            }
            break;
        case TELNET_EV_TTYPE:
            if (event.ttype.cmd == TELNET_TTYPE_IS && typeAwaited_) {
                typeAwaited_ = false;
                terminalType_ = event.ttype.name != nullptr ? std::string(event.ttype.name).substr(0, kLongestType) : "";
                if (terminalType_.empty()) terminalType_ = "(empty)";
            }
            break;
        case TELNET_EV_WARNING:
            if (abandonsSubnegotiation(event.error)) inAbandonedSubnegotiation_ = true;
            break;
        case TELNET_EV_IAC:
            if (event.iac.cmd == TELNET_SE) inAbandonedSubnegotiation_ = false;
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == kNawsSize) {
                const auto* b = reinterpret_cast<const unsigned char*>(event.sub.buffer);
                windowWidth_ = b[0] << 8 | b[1];
                windowHeight_ = b[2] << 8 | b[3];
            }
            break;
        case TELNET_EV_ERROR:
            end(std::string("the client broke the telnet protocol (") + event.error.msg + ")");
            break;
        default: break;   // warnings and the other IAC commands change nothing for the caller
    }
}

void TelnetConnection::takeData(const char* bytes, std::size_t size) {
    if (inAbandonedSubnegotiation_) return;
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool secondOfEnter = afterCr_ && (b == '\0' || b == '\n');
        afterCr_ = b == '\r';
        if (secondOfEnter || b == '\0') continue;
        if (keys_.size() >= kTypeAhead) {
            ++keysDropped_;
            continue;
        }
        keys_.push_back(b);
    }
}

void TelnetConnection::end(std::string reason, std::string_view farewell) {
    if (!endReason_.empty()) return;
    endReason_ = std::move(reason);
    farewell_ = farewell;
}

bool TelnetConnection::stopAsked() {
    if (*stopRequested_ == 0) return false;
    end("the host was told to stop", kStopFarewell);
    return true;
}

short TelnetConnection::waitFor(short events, Clock::time_point deadline, const std::string& timeoutReason) {
    for (;;) {
        if (stopAsked()) return 0;
        pollfd p{fd_, events, 0};
        const int ms = millisecondsUntil(deadline);
        const timespec wait{ms / 1000, (ms % 1000) * 1'000'000L};
        const int ready = ::ppoll(&p, 1, &wait, &waitMask_);
        if (ready < 0) {
            if (errno == EINTR) continue;
            end(std::string("the connection failed (") + std::strerror(errno) + ")");
            return 0;
        }
        if (ready > 0) return p.revents;
        if (Clock::now() >= deadline) {
            if (!timeoutReason.empty()) end(timeoutReason, kIdleFarewell);
            return 0;
        }
    }
}

bool TelnetConnection::readIncoming() {
    char chunk[kReadChunk];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) {
        end("the caller closed the connection");
        return false;
    }
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
        end(failureReason(errno));
        return false;
    }
    if (!answers_.allIn()) answers_.scan(chunk, static_cast<std::size_t>(got));
    telnet_recv(telnet_, chunk, static_cast<std::size_t>(got));
    return !ended();
}

void TelnetConnection::negotiate(std::chrono::milliseconds settleFor) {
    if (ended()) return;
    for (const telnet_telopt_t* o = kOptions; o->telopt >= 0; ++o) {
        for (const unsigned char command : {o->us, o->him}) {
            if (command != TELNET_WILL && command != TELNET_DO) continue;
            telnet_negotiate(telnet_, command, static_cast<unsigned char>(o->telopt));
            answers_.expect({command, static_cast<unsigned char>(o->telopt)});
        }
    }
    if (!flush()) return;
    const auto deadline = Clock::now() + settleFor;
    while ((!answers_.allIn() || typeAwaited_) && !ended()) {
        const short ready = waitFor(POLLIN, deadline, {});
        if (ready == 0 || !readIncoming()) break;
        // What the answers asked for in turn (the request for the terminal type).
        if (!pending_.empty() && !flush()) break;
    }
    // The answers to the client's own requests, if any.
    flush();
}

bool TelnetConnection::send(std::string_view bytes) {
    while (!ended() && !bytes.empty()) {
        const std::string_view slice = bytes.substr(0, kWriteAt);
        bytes.remove_prefix(slice.size());
        telnet_send(telnet_, slice.data(), slice.size());
        if ((pending_.size() >= kWriteAt || Clock::now() - pendingSince_ >= kWriteAfter) && !flush()) return false;
    }
    return !ended();
}

bool TelnetConnection::flush() { return flushWithin(idle_); }

bool TelnetConnection::flushWithin(std::chrono::milliseconds stall) {
    // A stop waiting while the plug-in only sent is let in here.
    const timespec now{0, 0};
    ::ppoll(nullptr, 0, &now, &waitMask_);
    if (stopAsked()) return false;
    std::size_t written = 0;
    auto deadline = Clock::now() + stall;
    const std::string stalled = "the caller took no output for " + secondsText(stall);
    while (written < pending_.size() && !ended()) {
        const ssize_t n = ::send(fd_, pending_.data() + written, pending_.size() - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            deadline = Clock::now() + stall;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            end(failureReason(errno));
            break;
        }
        // The client takes no more for now; what it sends meanwhile is read,
        // so that it is never stuck sending to us while we wait on it.
        const short ready = waitFor(POLLOUT | POLLIN, deadline, stalled);
        if (ready == 0) break;
        if ((ready & POLLIN) != 0 && !readIncoming()) break;
        if ((ready & (POLLERR | POLLHUP)) != 0 && (ready & POLLOUT) == 0) {
            end("the caller closed the connection");
            break;
        }
    }
    pending_.erase(0, written);
    if (ended()) pending_.clear();
    return !ended();
}

std::optional<std::uint16_t> TelnetConnection::waitKey() {
    if (!flush()) return std::nullopt;
    const auto deadline = Clock::now() + idle_;
    const std::string idle = "the caller typed nothing for " + secondsText(idle_);
    while (keys_.empty()) {
        const short ready = waitFor(POLLIN, deadline, idle);
        if (ready == 0 || !readIncoming()) return std::nullopt;
        // The client's answers to its requests, if the bytes held any.
        if (!pending_.empty() && !flush()) return std::nullopt;
    }
    const std::uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<std::uint16_t> TelnetConnection::pollKey() {
    if (keys_.empty() && !ended()) {
        const short ready = waitFor(POLLIN, Clock::now(), {});
        if (ready != 0) readIncoming();
    }
    if (keys_.empty()) return std::nullopt;
    const std::uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

std::vector<std::uint16_t> TelnetConnection::takeWaitingKeys() {
    if (!ended() && waitFor(POLLIN, Clock::now(), {}) != 0) readIncoming();
    std::vector<std::uint16_t> waiting(keys_.begin(), keys_.end());
    keys_.clear();
    return waiting;
}

void TelnetConnection::close(std::chrono::milliseconds lingerFor) {
    if (fd_ < 0) return;
    // The last bytes get no longer than the linger to go out.
    if (!ended()) flushWithin(std::min<std::chrono::milliseconds>(lingerFor, idle_));
    // Plain text, which telnet sends as it is; a line that takes nothing more
    // does not get it, and is not waited for.
    if (!farewell_.empty())
        [[maybe_unused]] const ssize_t told = ::send(fd_, farewell_.data(), farewell_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd_, SHUT_WR);
    // Whatever the client still sends is read and dropped until it closes, so
    // that our close does not reset the connection before it has read all.
    const auto deadline = Clock::now() + lingerFor;
    char chunk[kReadChunk];
    while (*stopRequested_ == 0) {
        pollfd p{fd_, POLLIN, 0};
        const int ms = millisecondsUntil(deadline);
        const timespec wait{ms / 1000, (ms % 1000) * 1'000'000L};
        const int ready = ::ppoll(&p, 1, &wait, &waitMask_);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) <= 0) break;
    }
    // What is left unread would make the close a reset, which can cost the
    // caller the last bytes (on a stop there is no lingering).
    // A bounded drain: a caller who floods the line does not keep us here.
    for (std::size_t drained = 0; drained < kMostDrained && ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) > 0;) ++drained;
    ::close(fd_);
    fd_ = -1;
}

std::string TelnetConnection::windowSize() const {
    if (windowWidth_ == 0 && windowHeight_ == 0) return {};
    return std::to_string(windowWidth_) + "x" + std::to_string(windowHeight_);
}

}  // namespace tarn
