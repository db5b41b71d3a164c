#include "tools/tarnhost/RawView.h"

#include <cstdint>

#include "host/core/Cp437.h"

namespace tarn {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBracket = '[';
constexpr char32_t kVisibleEscape = U'\u241B';   // SYMBOL FOR ESCAPE

// The controls a DOS caller's terminal and the sysop's both take as they are.
constexpr unsigned char kPlainControls[] = {0x07, 0x08, 0x09, 0x0A, 0x0D};

// ANSI.SYS's final characters (ECMA-48 names): CUU CUD CUF CUB, CUP HVP, ED EL,
// SGR, and the cursor save and restore of ANSI.SYS itself. Mode setting (h, l)
// is checked apart: only ANSI.SYS's own "=" modes and ?7 (line wrap).
constexpr char kSubsetFinals[] = {'A', 'B', 'C', 'D', 'H', 'f', 'J', 'K', 'm', 's', 'u'};

bool isParameterByte(unsigned char c) { return (c >= '0' && c <= '9') || c == ';' || c == '=' || c == '?'; }
bool isFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

bool inSubset(std::string_view parameters, unsigned char finalByte) {
    if (finalByte == 'h' || finalByte == 'l') return (!parameters.empty() && parameters[0] == '=') || parameters == "?7";
    for (char f : kSubsetFinals)
        if (finalByte == static_cast<unsigned char>(f)) return parameters.find_first_of("=?") == std::string_view::npos;
    return false;
}

}  // namespace

void RawView::text(std::string& out, unsigned char byte) const {
    bool plain = byte >= 0x20 && byte != 0x7F;
    for (unsigned char c : kPlainControls) plain = plain || byte == c;
    Cp437::appendUtf8(out, Cp437::toUnicode(byte, plain ? Cp437::Controls::Plain : Cp437::Controls::Glyphs));
}

void RawView::heldVisible(std::string& out) {
    if (held_.empty()) return;
    Cp437::appendUtf8(out, kVisibleEscape);
    for (std::size_t i = 1; i < held_.size(); ++i) text(out, static_cast<unsigned char>(held_[i]));
    held_.clear();
    state_ = State::Text;
}

void RawView::endSequence(std::string& out, unsigned char finalByte) {
    const std::string_view parameters = std::string_view(held_).substr(2);
    if (inSubset(parameters, finalByte)) {
        out += held_;
        out += static_cast<char>(finalByte);
        held_.clear();
        state_ = State::Text;
        return;
    }
    held_ += static_cast<char>(finalByte);
    heldVisible(out);
}

void RawView::inText(std::string& out, char b) {
    if (static_cast<unsigned char>(b) == kEscape) {
        held_.assign(1, b);
        state_ = State::Escape;
    } else {
        text(out, static_cast<unsigned char>(b));
    }
}

// One byte a state: what it does there.
std::string RawView::feed(std::string_view bytes) {
    std::string out;
    for (char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        const bool room = held_.size() < kLongestSequence;
        switch (state_) {
            case State::Text:
                inText(out, b);
                break;
            case State::Escape:   // only ESC [ can start a code of the subset (OSC, DCS, resets cannot)
                if (c == kBracket) {
                    held_ += b;
                    state_ = State::Parameters;
                } else {
                    heldVisible(out);
                    inText(out, b);
                }
                break;
            case State::Parameters:
                if (isParameterByte(c) && room) {
                    held_ += b;
                } else if (isFinalByte(c) && room) {
                    endSequence(out, c);
                } else {
                    heldVisible(out);
                    inText(out, b);
                }
                break;
        }
    }
    return out;
}

std::string RawView::finish() {
    std::string out;
    heldVisible(out);
    return out;
}

std::string RawView::of(std::string_view bytes) {
    RawView view;
    std::string out = view.feed(bytes);
    out += view.finish();
    return out;
}

}  // namespace tarn
