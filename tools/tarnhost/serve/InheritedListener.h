// A listening socket serve is handed instead of making its own (--listen
// fd:N): inetd's "wait" services get theirs as standard input (fd:0), and
// systemd's socket activation passes it as fd 3 (fd:3), so the port can be a
// privileged one while serve runs as a user of its own.
#pragma once
#include <stdexcept>
#include <string>

namespace tarn {

class InheritedListenerRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InheritedListener {
public:
    static bool isInherited(const std::string& where) { return where.rfind("fd:", 0) == 0; }
    // The descriptor of fd:N, made non-blocking and close-on-exec, and its
    // address for the log. Throws InheritedListenerRefused for a number that is
    // no open descriptor, or one that is not a listening stream socket.
    static int take(const std::string& where, std::string& shown);
};

}  // namespace tarn
