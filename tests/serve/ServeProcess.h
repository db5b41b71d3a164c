// tarnhost serve started by a test on 127.0.0.1 with a port of the system's
// choosing, its standard output read as it comes. Every wait is bounded, and a
// server still running when the object goes is killed, so that no test leaves
// a listener or a session behind.
#pragma once
#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarn::test {

class ServeProcess {
public:
    // tarnhost serve --listen 127.0.0.1:0 and args; returns once it listens
    // (on the web listener too when args give one), or has ended: then port() is 0.
    explicit ServeProcess(std::vector<std::string> args);
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The web listener's port, when args hold --web 127.0.0.1:0; else 0.
    int webPort() const { return webPort_; }
    // Every line of standard output so far.
    std::vector<std::string> lines() const;
    // The session log lines so far ("DATE node N peer ..."), one a session's end.
    std::vector<std::string> sessionLines() const;
    // Waits (at most limit) until a line holds text; false if none does.
    bool waitForLine(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
    // Waits (at most limit) until count session lines have been printed; false if not.
    bool waitForSessions(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60));
    // Sends the signal and waits (at most limit) for the server to end: its exit
    // code, or -1 when it had to be killed or ended by a signal.
    int stop(int signal = SIGTERM, std::chrono::seconds limit = std::chrono::seconds(30));
    std::string errors() const;

private:
    void readOutput(int outFd, int errFd);

    pid_t pid_ = -1;
    int port_ = 0;
    int webPort_ = 0;
    bool reaped_ = false;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::string out_, err_;
    bool outputEnded_ = false;
    std::thread reader_;
};

// The tarnhost built beside the tests.
std::string builtTarnhost();

}  // namespace tarn::test
