#include "tests/serve/TelnetCaller.h"

#include <arpa/inet.h>
#include <cstddef>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tarn::test {

namespace {

using Clock = std::chrono::steady_clock;

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};
// The same, and the terminal type told when asked.
const telnet_telopt_t kOptionsWithType[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};
// Width and height take two bytes each, high byte first: 0, 80 is 80 columns.
constexpr char kWindow80x25[] = {0, 80, 0, 25};

// send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a write
// to a closed connection into an error instead of a SIGPIPE that would end the test program.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TelnetCaller::TelnetCaller(int port, bool answer, std::string terminalType)
    : answer_(answer), terminalType_(std::move(terminalType)) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) localPort_ = ntohs(local.sin_port);
    if (answer_)
        telnet_ = telnet_init(terminalType_.empty() ? kOptions : kOptionsWithType, &TelnetCaller::onEvent, 0, this);
}

TelnetCaller::~TelnetCaller() {
    hangUp();
    if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCaller::onEvent(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetCaller*>(self)->handle(*event);
}

void TelnetCaller::handle(telnet_event_t& event) {
    switch (event.type) {
        case TELNET_EV_DATA: data_.append(event.data.buffer, event.data.size); break;
        case TELNET_EV_SEND:
            if (fd_ >= 0) writeAll(fd_, event.data.buffer, event.data.size);
            break;
        case TELNET_EV_WILL: requests_.insert({"WILL", event.neg.telopt}); break;
        case TELNET_EV_DO:
            requests_.insert({"DO", event.neg.telopt});
            if (event.neg.telopt == TELNET_TELOPT_NAWS)
                telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, kWindow80x25, sizeof kWindow80x25);
            break;
        case TELNET_EV_TTYPE:
            if (event.ttype.cmd == TELNET_TTYPE_SEND && !terminalType_.empty())
                telnet_ttype_is(telnet_, terminalType_.c_str());
            break;
        default: break;
    }
}

bool TelnetCaller::type(std::string_view keys) {
    if (fd_ < 0) return false;
    if (telnet_ == nullptr) return writeRaw(keys);
    telnet_send(telnet_, keys.data(), keys.size());
    return true;
}

bool TelnetCaller::writeRaw(std::string_view bytes) { return fd_ >= 0 && writeAll(fd_, bytes.data(), bytes.size()); }

bool TelnetCaller::readOnce(int ms) {
    if (fd_ < 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    // A wait that runs out returns true: nothing has come, but the connection is not known to be
    // closed.
    if (::poll(&p, 1, ms) <= 0) return true;
    char chunk[8192];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // An orderly end (0) and an error such as a reset (-1) both count as closed by the server.
    // hangUp alone leaves closed_ unset.
    if (n <= 0) {
        // As a client does when the server has closed: close too.
        closed_ = true;
        hangUp();
        return false;
    }
    if (telnet_ != nullptr) telnet_recv(telnet_, chunk, static_cast<std::size_t>(n));
    else data_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Searches everything received since the connection began, so text that came earlier succeeds at
// once, even after a close.
bool TelnetCaller::waitFor(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (data_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || !readOnce(50)) return data_.find(text) != std::string::npos;
    }
    return true;
}

bool TelnetCaller::waitForClose(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!closed_ && fd_ >= 0 && Clock::now() < deadline) readOnce(50);
    return closed_;
}

namespace {

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". part must not be empty, as the
// search advances by its length.
std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

bool TelnetCaller::answerPrompts(std::chrono::milliseconds limit) {
    struct Answer {
        std::string_view prompt;
        std::string_view key;
        std::size_t answered;
    };
    Answer answers[] = {{"read on", " ", 0}, {"to continue", "\r", 0}};
    const auto deadline = Clock::now() + limit;
    while (!closed_ && Clock::now() < deadline) {
        readOnce(50);
        for (Answer& a : answers) {
            // Each prompt is answered once: with two seen and one answered, one key is sent.
            // Counting over all of data_ also finds a prompt split between two reads.
            for (std::size_t seen = occurrences(data_, a.prompt); a.answered < seen; ++a.answered) type(a.key);
        }
    }
    return closed_;
}

void TelnetCaller::reset() {
    if (fd_ < 0) return;
    // Must be set before the close: lingering on with a time of 0 makes close drop unsent data and
    // send a reset.
    const linger now{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    hangUp();
}

void TelnetCaller::hangUp() {
    if (fd_ < 0) return;
    ::close(fd_);
    // Makes further calls harmless, as readOnce, reset and the destructor may all come here.
    fd_ = -1;
}

}  // namespace tarn::test
