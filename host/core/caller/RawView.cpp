#include "host/core/caller/RawView.h"

#include "toolbase/Cp437.h"

namespace tarn {

namespace {

constexpr char32_t kVisibleEscape = U'\u241B';   // SYMBOL FOR ESCAPE
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kLineWrapOn = "\x1b[?7h";
constexpr std::string_view kLineWrapOff = "\x1b[?7l";
constexpr std::string_view kNewLine = "\r\n";

}  // namespace

void RawView::wrapAsTheCallerDid(int columnBefore) {
    if (columnBefore == CallerTerminal::kColumns && caller_.cursorColumn() == 1) out_.append(kNewLine);
}

void RawView::character(std::uint8_t byte) {
    const int columnBefore = caller_.cursorColumn();
    caller_.codeSink().character(byte);
    switch (callerByteOf(byte)) {
        case CallerByte::Glyph:
            Cp437::appendUtf8(out_, Cp437::toUnicode(byte));
            wrapAsTheCallerDid(columnBefore);
            break;
        case CallerByte::Ignored:
        case CallerByte::Escape: break;
        case CallerByte::Bell:
        case CallerByte::Backspace:
        case CallerByte::Tab:
        case CallerByte::LineFeed:
        case CallerByte::CarriageReturn: out_ += static_cast<char>(byte); break;
    }
}

void RawView::visible(std::string_view held) {
    Cp437::appendUtf8(out_, kVisibleEscape);
    // A sequence holds only bytes 0x20-0x7E after its escape character.
    out_.append(held.substr(1));
}

void RawView::loneEscape() {
    const int columnBefore = caller_.cursorColumn();
    caller_.codeSink().loneEscape();
    Cp437::appendUtf8(out_, kVisibleEscape);
    wrapAsTheCallerDid(columnBefore);
}

void RawView::brokenSequence(std::string_view held) {
    caller_.codeSink().brokenSequence(held);
    visible(held);
}

// A code of the table in the form the sysop's terminal does the same with.
void RawView::sequence(const CallerSequence& s) {
    caller_.codeSink().sequence(s);
    switch (callerCodeOf(s)) {
        case CallerCode::StatusReport:
        case CallerCode::NotInTable: visible(s.bytes); break;
        case CallerCode::EraseInDisplay:
            out_.append(s.bytes);
            if (s.count > 0 && s.values[0] == 2) out_.append(kHome);
            break;
        case CallerCode::LineWrapOn:
            out_.append(kLineWrapOn);
            wrapOff_ = false;
            break;
        case CallerCode::LineWrapOff:
            out_.append(kLineWrapOff);
            wrapOff_ = true;
            break;
        case CallerCode::CursorUp:
        case CallerCode::CursorDown:
        case CallerCode::CursorForward:
        case CallerCode::CursorBack:
        case CallerCode::CursorPosition:
        case CallerCode::EraseInLine:
        case CallerCode::SelectGraphic:
        case CallerCode::SaveCursor:
        case CallerCode::RestoreCursor: out_.append(s.bytes); break;
    }
}

std::string RawView::feed(std::string_view bytes) {
    out_.clear();
    reader_.feed(crLf_.carry(bytes), *this);
    return std::move(out_);
}

std::string RawView::finish() {
    out_.clear();
    if (reader_.holding()) {
        visible(reader_.held());
        reader_ = CallerCodeReader();
    }
    if (wrapOff_) out_.append(kLineWrapOn);
    wrapOff_ = false;
    return std::move(out_);
}

std::string RawView::of(std::string_view bytes) {
    RawView view;
    std::string out = view.feed(bytes);
    out += view.finish();
    return out;
}

}  // namespace tarn
