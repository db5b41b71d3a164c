#include "tools/tarnhost/send/NodeMessageText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <vector>

#include "toolbase/Cp437.h"
#include "job/ControlCodes.h"

namespace tarn {

namespace {

constexpr char kOpen = '{';
constexpr char kClose = '}';
constexpr char kCarriageReturn = '\r';
using job::kLineFeed;   // a node message line's end
constexpr char kEscape = 0x1B;
constexpr char kNul = 0;
// The plug-in reads a line with fgets in text mode: at most one character less
// than its read size a read, a CR LF arriving as one LF.
constexpr std::size_t kLineReadCharacters = job::kLineReadSize - 1;

constexpr std::string_view kPromptForm = "prompt:";
constexpr std::string_view kCommandForm = "command:";
constexpr std::string_view kControlForm = "ctrl-";
constexpr char kDelete = 0x7F;
constexpr char kCaretBit = 0x40;   // ^A is 'A' without it

// send's written form of a control byte, the one the caret names: {ctrl-n}
// for ^N, {ctrl-\\} for 0x1C; {esc} and {del} for 0x1B and 0x7F.
std::string controlFormOf(std::uint8_t byte) {
    if (byte == kEscape) return "{esc}";
    if (byte == static_cast<std::uint8_t>(kDelete)) return "{del}";
    const char caret = static_cast<char>(byte ^ kCaretBit);
    return "{ctrl-" + std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(caret)))) + "}";
}

struct Form {
    std::string_view written;
    std::string_view bytes;
    std::string_view meaning;
};
constexpr char kPromptCode69[] = {job::kCtrlK, job::kPromptCodeMark, '0', '0', job::kSelectorSix, 0};
constexpr char kPromptCode68[] = {job::kCtrlK, job::kPromptCodeMark, '0', '0', job::kSelectorSeven, 0};
constexpr char kCtrlAText[] = {job::kCtrlA, 0};
constexpr char kEscapeText[] = {kEscape, 0};
constexpr char kDeleteText[] = {kDelete, 0};
constexpr char kOpenText[] = {kOpen, 0};
constexpr Form kFixedForms[] = {
    {"prompt:69", kPromptCode69, "the prompt code ^K]006: prompt 69, and prompt 234 at the end of the first such line"},
    {"prompt:68", kPromptCode68, "the prompt code ^K]007: prompt 68, and prompt 234 at the end of the first such line"},
    {"ctrl-a", kCtrlAText, "^A, which the plug-in drops"},
    {"esc", kEscapeText, "the escape character, for ANSI codes such as {esc}[1;33m"},
    {"del", kDeleteText, "the byte 0x7F"},
};

// Bytes that would act as a code if written as they are, and what to write instead.
struct RawCode {
    char byte;
    const char* instead;
};
constexpr RawCode kRawCodes[] = {
    {job::kCtrlK, "write {prompt:69} or {prompt:68} for a prompt code"},
    {job::kCtrlX, "write {command:TEXT} for a command line"},
    {job::kCtrlA, "write {ctrl-a} if it is meant"},
    {kNul, "the plug-in's line would end there"},
};

// A code written into the message: where it came from and where it went.
struct CodeSpan {
    std::size_t line, column;   // of its form in the text
    std::size_t first, last;    // its bytes in the message
};

class Composer {
public:
    explicit Composer(std::string_view text) : text_(text) {}

    std::string run() {
        while (at_ < text_.size()) step();
        if (out_.empty()) fail("there is nothing to send");
        if (out_.back() != kLineFeed) lineEnd();
        checkReads();
        return out_;
    }

private:
    [[noreturn]] void failAt(std::size_t line, std::size_t column, const std::string& reason) const {
        throw NodeMessageTextError("line " + std::to_string(line) + ", character " + std::to_string(column) + ": " +
                                   reason);
    }
    [[noreturn]] void fail(const std::string& reason) const { failAt(line_, column_, reason); }

    void advance(std::size_t n) {
        at_ += n;
        column_ += n;
    }
    void lineEnd() {
        if (out_.empty() || out_.back() != kCarriageReturn) out_ += kCarriageReturn;
        out_ += kLineFeed;
    }

    void step() {
        const char c = text_[at_];
        if (c == kOpen) return form();
        for (const RawCode& raw : kRawCodes) {
            if (c == raw.byte) fail("a raw control byte " + std::to_string(static_cast<int>(raw.byte)) + "; " + raw.instead);
        }
        if (c == kLineFeed) {
            lineEnd();
            at_ += 1;
            line_ += 1;
            column_ = 1;
            return;
        }
        out_ += c;
        advance(1);
    }

    void form() {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == kOpen) {
            out_ += kOpen;
            return advance(2);
        }
        const std::size_t close = text_.find_first_of("}\n", at_);
        if (close == std::string_view::npos || text_[close] != kClose)
            fail("a { with no } on its line; write {{ for a brace");
        const std::string_view name = text_.substr(at_ + 1, close - at_ - 1);
        const std::size_t first = out_.size();
        if (name.substr(0, kCommandForm.size()) == kCommandForm) {
            command(name.substr(kCommandForm.size()));
        } else if (const Form* known = fixedForm(name)) {
            out_ += known->bytes;
        } else if (name.substr(0, kControlForm.size()) == kControlForm) {
            control(name);
        } else if (name.substr(0, kPromptForm.size()) == kPromptForm) {
            fail("{" + std::string(name) + "}: a prompt code shows prompt 69 or 68, no other");
        } else {
            fail("{" + std::string(name) + "} is no form; the forms are " + formList() + ", and {{ for a brace");
        }
        if (out_.size() > first) codes_.push_back({line_, column_, first, out_.size() - 1});
        advance(close + 1 - at_);
    }

    void command(std::string_view line) {
        if (line.empty()) fail("{command:} holds no command");
        if (line.find(job::kCommandLineEnd) != std::string_view::npos)
            fail("a command line cannot hold '|', which ends it");
        out_ += job::kCtrlX;
        out_ += line;
        out_ += job::kCommandLineEnd;
    }

    // {ctrl-LETTER}: the control byte the caret names (^N is 0x0E), but for the
    // codes that have forms of their own and the line end.
    void control(std::string_view name) {
        const std::string_view letter = name.substr(kControlForm.size());
        const char caret = letter.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))) : 0;
        if (caret < 'A' || caret > '_')
            fail("{" + std::string(name) + "} is no form; {ctrl-a} to {ctrl-z} and {ctrl-\\}, {ctrl-]}, {ctrl-^}, "
                 "{ctrl-_} name the control bytes 0x01 to 0x1F");
        const char byte = static_cast<char>(caret ^ kCaretBit);
        if (byte == job::kCtrlK) fail("{" + std::string(name) + "}: write {prompt:69} or {prompt:68} for a prompt code");
        if (byte == job::kCtrlX) fail("{" + std::string(name) + "}: write {command:TEXT} for a command line");
        if (byte == kLineFeed) fail("{" + std::string(name) + "}: a line end is a new line of the text");
        out_ += byte;
    }

    static const Form* fixedForm(std::string_view name) {
        for (const Form& f : kFixedForms)
            if (f.written == name) return &f;
        return nullptr;
    }
    static std::string formList() {
        std::string list;
        for (const Form& f : kFixedForms) list += "{" + std::string(f.written) + "}, ";
        return list + "{ctrl-LETTER}, {command:TEXT}";
    }

    // Each code must arrive whole in one of the plug-in's line reads; one cut
    // in two would show its pieces as text or nothing at all.
    void checkReads() const {
        std::vector<std::size_t> readOf(out_.size());
        std::size_t read = 0, taken = 0;
        for (std::size_t i = 0; i < out_.size(); ++i) {
            readOf[i] = read;
            // Text mode gives CR LF as one LF: the CR takes no room of its own.
            if (out_[i] == kCarriageReturn && i + 1 < out_.size() && out_[i + 1] == kLineFeed) continue;
            ++taken;
            if (out_[i] == kLineFeed || taken == kLineReadCharacters) {
                ++read;
                taken = 0;
            }
        }
        for (const CodeSpan& code : codes_) {
            if (readOf[code.first] != readOf[code.last])
                failAt(code.line, code.column,
                       "the plug-in reads a line " + std::to_string(kLineReadCharacters) +
                           " characters at a time, and this code would be cut in two; start a new line before it");
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1, column_ = 1;
    std::string out_;
    std::vector<CodeSpan> codes_;
};

// Line and character (from 1) of the byte at offset in UTF-8 text.
void positionOf(std::string_view utf8, std::size_t offset, std::size_t& line, std::size_t& column) {
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < offset && i < utf8.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        if (utf8[i] == kLineFeed) {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
}

}  // namespace

std::string NodeMessageText::compose(std::string_view utf8) {
    // The forms are ASCII, so they come through the code page unchanged, and
    // each character of the text is one byte after it.
    std::string text;
    if (const std::optional<Cp437::Refusal> refusal = Cp437::fromUtf8Exact(utf8, text)) {
        std::size_t line, column;
        positionOf(utf8, refusal->byteOffset, line, column);
        std::string reason = refusal->reason;
        // The code page's own advice names a TOML escape; send has its forms.
        if (refusal->controlPicture) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", *refusal->controlPicture);
            reason = "'" + Cp437::toUtf8(std::string(1, static_cast<char>(*refusal->controlPicture))) +
                     "' is the PC's picture of the control byte " + hex +
                     ", which the caller's terminal acts on instead of showing it; write " +
                     controlFormOf(*refusal->controlPicture) + " if the control is meant";
        }
        throw NodeMessageTextError("line " + std::to_string(line) + ", character " + std::to_string(column) + ": " +
                                   reason);
    }
    return Composer(text).run();
}

std::string NodeMessageText::formsHelp() {
    static constexpr std::size_t kColumn = 18;
    const auto line = [](std::string_view form, std::string_view meaning) {
        std::string text = "  " + std::string(form);
        text.resize(std::max(text.size() + 1, kColumn), ' ');
        return text + std::string(meaning) + "\n";
    };
    std::string help;
    for (const Form& f : kFixedForms) help += line("{" + std::string(f.written) + "}", f.meaning);
    help += line("{command:TEXT}", "the command line ^X TEXT |, which the host runs (menu function 7),");
    help += line("", "with *N and *M in it handed on as the host's macros *# and *X");
    help += line("{ctrl-LETTER}", "the control byte the caret names, as {ctrl-n} for ^N (0x0E); {ctrl-k},");
    help += line("", "{ctrl-x} and {ctrl-j} are refused: the forms above and a new line are for them");
    help += line("{{", "a brace");
    return help;
}

}  // namespace tarn
