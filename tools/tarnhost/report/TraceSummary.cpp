#include "tools/tarnhost/report/TraceSummary.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "toolbase/Cp437.h"
#include "toolbase/TerminalSafe.h"

namespace tarn {

namespace {

// The services whose calls the summary keeps, one a line.
constexpr std::string_view kKept[] = {
    "getenv", "access", "_dos_findfirst", "_dos_findnext", "fopen", "fclose", "fgets", "unlink", "int86",
    "int86x", "wait_key_in", "peek_key", "menu_function", "printf_user", "delay", "setcolor_user", "cls_user",
};
constexpr std::string_view kPutc = "putc_user('";
constexpr std::string_view kFgetc = "fgetc(";
constexpr std::string_view kFopen = "fopen(\"";
constexpr std::string_view kOpened = ") = FILE#";
constexpr std::string_view kDisplayVariants[] = {".AVP", ".AVT", ".ANS", ".ASC"};

// 1,520: a count as a sysop reads it.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
    return grouped(n) + " " + (n == 1 ? one : many);
}

// The file handle an fopen call gave ("FILE#9"), and its DOS path, when the
// file is a display file's variant; false for any other call.
bool displayOpened(const std::string& call, std::string& path, std::string& handle) {
    if (call.rfind(kFopen, 0) != 0) return false;
    const std::size_t close = call.find("\", ", kFopen.size());
    const std::size_t opened = call.rfind(kOpened);
    if (close == std::string::npos || opened == std::string::npos) return false;
    const std::string quoted = call.substr(kFopen.size(), close - kFopen.size());
    const std::size_t dot = quoted.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = quoted.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool variant = false;
    for (std::string_view v : kDisplayVariants) variant = variant || extension == v;
    if (!variant) return false;
    // The call log doubles a backslash; the path is shown as DOS writes it.
    path.clear();
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        path += quoted[i];
        if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == '\\') ++i;
    }
    handle = call.substr(opened + 4);   // "FILE#n"
    return true;
}

std::string_view serviceOf(std::string_view line) { return line.substr(0, line.find('(')); }

// The byte of a quoted character as the call log writes it: 'x', '\r', '\x1b'.
bool quotedChar(std::string_view text, char& c) {
    if (text.size() < 2 || text[0] != '\\') {
        if (text.empty()) return false;
        c = text[0];
        return true;
    }
    switch (text[1]) {
        case 'r': c = '\r'; return true;
        case 'n': c = '\n'; return true;
        case 't': c = '\t'; return true;
        case 'x':
            if (text.size() < 4) return false;
            c = static_cast<char>(std::stoi(std::string(text.substr(2, 2)), nullptr, 16));
            return true;
        default: c = text[1]; return true;
    }
}

class Summary {
public:
    void line(const std::string& call) {
        if (!display_.handle.empty() && displayCall(call)) return;
        std::string path, handle;
        if (displayOpened(call, path, handle)) {
            flushText();
            flushReads();
            out_.push_back(call);
            display_ = Display{path, handle};
            return;
        }
        if (call.rfind(kPutc, 0) == 0) {
            char c = 0;
            if (quotedChar(std::string_view(call).substr(kPutc.size()), c)) {
                flushReads();
                text_ += c;
                return;
            }
        }
        if (call.rfind(kFgetc, 0) == 0) {
            const std::string file = call.substr(kFgetc.size(), call.find(')') - kFgetc.size());
            if (file != readFile_) flushReads();
            flushText();
            readFile_ = file;
            ++reads_;
            return;
        }
        const std::string_view service = serviceOf(call);
        bool kept = call.find(" !! ") != std::string::npos;
        for (std::string_view k : kKept) kept = kept || service == k;
        if (!kept) return;
        flushText();
        flushReads();
        out_.push_back(call);
    }
    std::vector<std::string> finish() {
        flushText();
        flushReads();
        if (!display_.handle.empty()) endDisplay(" (never closed)");
        return out_;
    }

private:
    // A display file shown: its reads and what it sent summed up in one line,
    // the calls that matter around it (keys waited for, files opened for the
    // more prompt) kept as they are.
    struct Display {
        std::string path, handle;
        std::size_t bytesRead = 0, charactersSent = 0, colours = 0, waits = 0, polls = 0;
    };
    // True when the call was taken into the display's line.
    bool displayCall(const std::string& call) {
        const std::string_view service = serviceOf(call);
        const std::string ownHandle = "(" + display_.handle + ")";
        const bool own = call.compare(service.size(), ownHandle.size(), ownHandle) == 0;
        if (call.find(" !! ") != std::string::npos) return false;
        if (service == "fgetc" && own) {
            if (call.rfind(" = EOF") == std::string::npos) ++display_.bytesRead;
            return true;
        }
        if ((service == "feof" || service == "setvbuf") && own) return true;
        if (service == "fclose" && own) {
            endDisplay("");
            out_.push_back(call);
            return true;
        }
        if (service == "putc_user") {
            ++display_.charactersSent;
            return true;
        }
        if (service == "printf_user") {
            const std::size_t result = call.rfind(" = ");
            if (result != std::string::npos) display_.charactersSent += std::strtoul(call.c_str() + result + 3, nullptr, 10);
            return true;
        }
        if (service == "setcolor_user") {
            ++display_.colours;
            return true;
        }
        if (service == "peek_key") {
            ++display_.polls;
            return true;
        }
        if (service == "wait_key_in") ++display_.waits;
        return false;   // kept or left out as any other call
    }
    void endDisplay(const std::string& note) {
        std::string line = "display file " + terminalSafe(display_.path) + ": " +
                           plural(display_.bytesRead, "byte", "bytes") + " read, " +
                           plural(display_.charactersSent, "character", "characters") + " sent, " +
                           plural(display_.colours, "colour change", "colour changes");
        if (display_.polls > 0) line += ", " + plural(display_.polls, "look at the keyboard", "looks at the keyboard");
        if (display_.waits > 0) line += ", " + plural(display_.waits, "wait for a key", "waits for a key") + " (shown above)";
        out_.push_back(line + note);
        display_ = Display{};
    }

    void flushText() {
        if (text_.empty()) return;
        // As the caller reads it: code page 437 as UTF-8, controls escaped.
        out_.push_back("putc_user x " + std::to_string(text_.size()) + ": \"" +
                       terminalSafe(Cp437::toUtf8(text_, Cp437::Controls::Plain)) + "\"");
        text_.clear();
    }
    void flushReads() {
        if (reads_ == 0) return;
        out_.push_back("fgetc(" + readFile_ + ") x " + std::to_string(reads_));
        reads_ = 0;
        readFile_.clear();
    }
    std::vector<std::string> out_;
    std::string text_;
    std::string readFile_;
    std::size_t reads_ = 0;
    Display display_;
};

}  // namespace

std::vector<std::string> TraceSummary::of(const std::vector<std::string>& callLog) {
    Summary summary;
    for (const std::string& call : callLog) summary.line(call);
    return summary.finish();
}

}  // namespace tarn
