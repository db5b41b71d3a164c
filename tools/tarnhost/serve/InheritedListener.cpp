#include "tools/tarnhost/serve/InheritedListener.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarn {

namespace {

constexpr std::size_t kLongestNumber = 4;

}  // namespace

int InheritedListener::take(const std::string& where, std::string& shown) {
    const std::string number = where.substr(3);
    if (number.empty() || number.size() > kLongestNumber || number.find_first_not_of("0123456789") != std::string::npos)
        throw InheritedListenerRefused("--listen " + where + ": fd: wants the number of a descriptor, such as fd:0");
    const int fd = std::stoi(number);
    if (::fcntl(fd, F_GETFD) < 0)
        throw InheritedListenerRefused("--listen " + where + ": descriptor " + number + " is not open");
    int listening = 0, type = 0;
    socklen_t size = sizeof listening;
    const bool isListener = ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening == 1;
    size = sizeof type;
    if (!isListener || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
        throw InheritedListenerRefused("--listen " + where + ": descriptor " + number +
                                       " is no listening stream socket (inetd's \"wait\" or a systemd socket with "
                                       "Accept=no hands one over)");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    char name[NI_MAXHOST] = "?", service[NI_MAXSERV] = "?";
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, name, sizeof name, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV);
    shown = (bound.ss_family == AF_INET6 ? "[" + std::string(name) + "]" : std::string(name)) + ":" + service +
            " (fd " + number + ")";
    return fd;
}

}  // namespace tarn
