// Debian's Chromium, headless, started by a test and driven over its DevTools
// protocol (a WebSocket, Boost.Beast; JSON, nlohmann): a fresh profile in a
// temporary directory, the debugging port on the loopback of its own choosing,
// one page. Every wait is bounded; the browser and its profile go with the
// object, whatever failed.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tarn::test {

class HeadlessChromium {
public:
    HeadlessChromium();
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Whether the browser runs and its page answers; else why not.
    bool ready() const { return ready_; }
    const std::string& failure() const { return failure_; }

    // A DevTools command to the page and its result (null when it failed or
    // took longer than the limit).
    nlohmann::json command(const std::string& method, nlohmann::json params = nlohmann::json::object(),
                           std::chrono::seconds limit = std::chrono::seconds(30));
    bool navigate(const std::string& url);
    // A JavaScript expression's value in the page (null on an exception).
    nlohmann::json evaluate(const std::string& expression);
    // Evaluates until the expression is true (true) or the limit passes.
    bool waitUntil(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(30));
    // A key pressed in the page, as a keyboard sends it: " " or "Enter".
    bool press(const std::string& key);
    // The page as a PNG, written to file: all of it, or the box of the first
    // element the CSS selector finds.
    bool screenshot(const std::filesystem::path& file, const std::string& selector = {});

private:
    struct Line;
    pid_t pid_ = -1;
    std::filesystem::path profile_;
    std::unique_ptr<Line> line_;
    int nextId_ = 1;
    bool ready_ = false;
    std::string failure_;
};

}  // namespace tarn::test
