#include "tests/serve/HeadlessChromium.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fstream>
#include <thread>
#include <vector>


namespace tarn::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(50);

template <class Done>
bool runFor(net::io_context& io, std::chrono::milliseconds limit, const Done& done) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        io.restart();
        io.run_one_for(kPoll);
    }
    return true;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

struct HeadlessChromium::Line {
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
};

HeadlessChromium::HeadlessChromium() : line_(std::make_unique<Line>()) {
    char pattern[] = "/tmp/tarn-chromium-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        failure_ = "no profile directory";
        return;
    }
    profile_ = pattern;
    std::vector<std::string> words{"/usr/bin/chromium", "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--disable-extensions", "--user-data-dir=" + profile_.string(),
                                   "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                                   "--window-size=800,600", "about:blank"};
    // Chromium's sandbox cannot run as root; as anyone else it stays on.
    if (::geteuid() == 0) words.insert(words.begin() + 1, "--no-sandbox");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string log = (profile_ / "chromium.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();   // a group of its own, so that every process it starts goes with it
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        failure_ = "no process for chromium";
        return;
    }
    // The browser names its debugging port in the profile once it listens.
    const fs::path portFile = profile_ / "DevToolsActivePort";
    const auto deadline = Clock::now() + kStartLimit;
    std::string port;
    while (port.empty()) {
        std::error_code ec;
        if (fs::exists(portFile, ec)) {
            const std::string text = readFile(portFile);
            if (text.find('\n') != std::string::npos) port = text.substr(0, text.find('\n'));
        }
        if (port.empty() && (Clock::now() >= deadline || ::waitpid(pid_, nullptr, WNOHANG) == pid_)) {
            failure_ = "chromium did not start: " + readFile(log).substr(0, 2000);
            return;
        }
        if (port.empty()) std::this_thread::sleep_for(kPoll);
    }
    // The page's own line, from the browser's list of targets.
    beast::tcp_stream stream(line_->io);
    beast::error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port)));
    stream.socket().connect(endpoint, ec);
    if (ec) {
        failure_ = "no DevTools port: " + ec.message();
        return;
    }
    http::request<http::empty_body> request{http::verb::get, "/json/list", 11};
    request.set(http::field::host, "127.0.0.1:" + port);
    http::response<http::string_body> response;
    bool done = false;
    http::async_write(stream, request, [&](beast::error_code e, std::size_t) {
        if (e) {
            ec = e;
            done = true;
            return;
        }
        http::async_read(stream, line_->buffer, response, [&](beast::error_code e2, std::size_t) {
            ec = e2;
            done = true;
        });
    });
    if (!runFor(line_->io, std::chrono::seconds(30), [&] { return done; }) || ec) {
        failure_ = "no list of targets";
        return;
    }
    stream.socket().close(ec);
    line_->buffer.clear();
    std::string pagePath;
    for (const auto& target : nlohmann::json::parse(response.body(), nullptr, false)) {
        if (target.is_object() && target.value("type", "") == "page") {
            const std::string url = target.value("webSocketDebuggerUrl", "");
            const std::size_t path = url.find("/devtools/");
            if (path != std::string::npos) pagePath = url.substr(path);
            break;
        }
    }
    if (pagePath.empty()) {
        failure_ = "no page among the targets: " + response.body();
        return;
    }
    beast::get_lowest_layer(line_->ws).socket().connect(endpoint, ec);
    done = false;
    if (!ec) {
        line_->ws.read_message_max(64 << 20);
        line_->ws.async_handshake("127.0.0.1:" + port, pagePath, [&](beast::error_code e) {
            ec = e;
            done = true;
        });
    }
    if (ec || !runFor(line_->io, std::chrono::seconds(30), [&] { return done; }) || ec) {
        failure_ = "no DevTools line to the page";
        return;
    }
    ready_ = !command("Page.enable").is_null() && !command("Runtime.enable").is_null();
    if (!ready_) failure_ = "the page does not answer";
}

HeadlessChromium::~HeadlessChromium() {
    beast::error_code ignored;
    beast::get_lowest_layer(line_->ws).socket().close(ignored);
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!profile_.empty()) fs::remove_all(profile_, ec);
}

nlohmann::json HeadlessChromium::command(const std::string& method, nlohmann::json params, std::chrono::seconds limit) {
    const int id = nextId_++;
    const std::string text = nlohmann::json{{"id", id}, {"method", method}, {"params", std::move(params)}}.dump();
    beast::error_code ec;
    bool done = false;
    line_->ws.text(true);
    line_->ws.async_write(net::buffer(text), [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!runFor(line_->io, limit, [&] { return done; }) || ec) return nullptr;
    const auto deadline = Clock::now() + limit;
    // Events come between the answers; only the answer to this command counts.
    for (;;) {
        done = false;
        line_->ws.async_read(line_->buffer, [&](beast::error_code e, std::size_t) {
            ec = e;
            done = true;
        });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!runFor(line_->io, std::max(left, std::chrono::milliseconds(1)), [&] { return done; })) {
            // The read stays pending on the stream: close the line, nothing more can be asked.
            beast::get_lowest_layer(line_->ws).socket().close(ec);
            runFor(line_->io, std::chrono::seconds(5), [&] { return done; });
            return nullptr;
        }
        if (ec) return nullptr;
        const auto message = nlohmann::json::parse(beast::buffers_to_string(line_->buffer.data()), nullptr, false);
        line_->buffer.consume(line_->buffer.size());
        if (message.is_object() && message.value("id", 0) == id) {
            if (message.contains("error")) return nullptr;
            return message.value("result", nlohmann::json::object());
        }
    }
}

bool HeadlessChromium::navigate(const std::string& url) {
    const nlohmann::json result = command("Page.navigate", {{"url", url}});
    return result.is_object() && !result.contains("errorText");
}

nlohmann::json HeadlessChromium::evaluate(const std::string& expression) {
    const nlohmann::json result =
        command("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (!result.is_object() || result.contains("exceptionDetails") || !result.contains("result")) return nullptr;
    return result["result"].value("value", nlohmann::json());
}

bool HeadlessChromium::waitUntil(const std::string& expression, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (evaluate("Boolean(" + expression + ")") == true) return true;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

bool HeadlessChromium::press(const std::string& key) {
    const bool enter = key == "Enter";
    nlohmann::json down{{"type", "keyDown"},
                        {"key", key},
                        {"code", enter ? "Enter" : key == " " ? "Space" : "Key" + key},
                        {"windowsVirtualKeyCode", enter ? 13 : static_cast<int>(std::toupper(key[0]))},
                        {"text", enter ? "\r" : key}};
    nlohmann::json up = down;
    up["type"] = "keyUp";
    up.erase("text");
    return !command("Input.dispatchKeyEvent", down).is_null() && !command("Input.dispatchKeyEvent", up).is_null();
}

bool HeadlessChromium::screenshot(const fs::path& file, const std::string& selector) {
    nlohmann::json params{{"format", "png"}};
    if (!selector.empty()) {
        const nlohmann::json box = evaluate("(() => { const r = document.querySelector(" + nlohmann::json(selector).dump() +
                                            ").getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
        if (!box.is_array() || box.size() != 4) return false;
        params["clip"] = {{"x", box[0]}, {"y", box[1]}, {"width", box[2]}, {"height", box[3]}, {"scale", 1}};
    }
    const nlohmann::json shot = command("Page.captureScreenshot", params);
    if (!shot.is_object() || !shot.contains("data")) return false;
    const std::string data = shot["data"].get<std::string>();
    std::string png(beast::detail::base64::decoded_size(data.size()), '\0');
    const auto [written, read] = beast::detail::base64::decode(png.data(), data.data(), data.size());
    png.resize(written);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << png;
    return static_cast<bool>(out);
}

}  // namespace tarn::test
