// A tmux server of a test's own, on a socket in a temporary directory, killed
// with its sessions when the object goes: a real terminal of a chosen size for
// a program under test, its screen read as text.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/TempDrive.h"

namespace tarn::test {

class TmuxSession {
public:
    TmuxSession() : socket_((directory_.root() / "tmux.sock").string()) {}
    ~TmuxSession() { tmux("kill-server"); }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

    // Runs tmux with these arguments; its standard output.
    std::string tmux(const std::string& args) const {
        const std::string command = "tmux -S '" + socket_ + "' -f /dev/null " + args + " 2>/dev/null";
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        if (p == nullptr) return out;
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
        ::pclose(p);
        return out;
    }
    std::string screen() const { return tmux("capture-pane -p -t caller"); }
    // Waits (bounded) until the screen shows text.
    bool waitForScreen(std::string_view text, std::chrono::seconds limit = std::chrono::seconds(20)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    TempDrive directory_;
    std::string socket_;
};

}  // namespace tarn::test
