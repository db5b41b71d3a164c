#include "tools/tarnhost/report/TraceSummary.h"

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
        return out_;
    }

private:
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
};

}  // namespace

std::vector<std::string> TraceSummary::of(const std::vector<std::string>& callLog) {
    Summary summary;
    for (const std::string& call : callLog) summary.line(call);
    return summary.finish();
}

}  // namespace tarn
