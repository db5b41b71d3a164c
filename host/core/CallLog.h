// The log of every service call, one line a call, decoded so that the native
// and the image build log the same text exactly when they behaved the same.
//
// A line is   name(arg, arg, ...) = result -> effect, effect
// ("= result" only for services with a result, "-> ..." only when the call
// wrote into the plug-in's memory or moved something the log should show).
//   numbers        decimal; registers and attributes in hex (0x0500)
//   characters     'A', or '\x1b' for bytes outside printable ASCII
//   strings        "text" with C escapes (\\ \" \r \n \t \xNN); NULL for null
//   buffers        buf (an argument the call writes into; the effect shows what
//                  it wrote: arg1="line\n" names the first argument)
//   FILE handles   FILE#n, numbered by order of opening in the load, from 1
//   host objects   userRecord, configRecord, systemDirectory, directory7,
//                  env:NAME (getenv's strings), with +offset inside them
//   pointer results into an argument: arg1 or arg1+3 (strchr, strtok, fgets)
//   any other pointer into the plug-in's memory: ptr (never an address)
// malloc and free are logged as "[heap] malloc(24) = HEAP#1" and
// "[heap] free(HEAP#1)": the image keeps its own heap for its objects and
// calls them only if its code calls the host's malloc itself, so a comparison
// of the two builds leaves them out (withoutHeapCalls; tests compare through
// tests/support/BuildComparison.h). Other calls show heap blocks like the
// plug-in's own memory, by content.
// A call that ends the run shows "!! message" in place of its result.
//
// How it is kept: a call is stored as the values its line shows, taken while
// it runs (the plug-in's memory changes afterwards), in one byte record: its
// slot, then pieces (a number, a character, the bytes of a string, a word to
// show in hex, a run of text), each a tag byte and its value. The text of a
// line is made only when someone reads it (lines, since), so a run whose log
// is kept pays a few bytes a call and no formatting. A log that nobody reads is
// not kept at all (setKept(false)): a long run would still grow without end.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/CallLogForm.h"

namespace tarn {

// Appends the pieces of one part of a call's line (an argument, the result, an
// effect) to a record under way; does nothing when the log is not kept.
class LogText {
public:
    explicit LogText(std::string* record = nullptr) : record_(record) {}

    // Each does nothing, and costs a test, when the log is not kept.
    LogText& text(std::string_view shown) { return record_ ? putText(shown) : *this; }         // as it is
    LogText& quoted(std::string_view bytes) { return record_ ? putQuoted(bytes) : *this; }     // "..." with C escapes
    LogText& character(std::uint8_t c) { return record_ ? putCharacter(c) : *this; }           // 'c'
    LogText& number(std::int64_t v) { return record_ ? putNumber(v) : *this; }                 // decimal
    LogText& hexWord(std::uint16_t v) { return record_ ? putHexWord(v) : *this; }              // 0x0500
    LogText& hexByte(std::uint8_t v) { return record_ ? putHexByte(v) : *this; }               // 0x1f

private:
    LogText& putText(std::string_view shown);
    LogText& putQuoted(std::string_view bytes);
    LogText& putCharacter(std::uint8_t c);
    LogText& putNumber(std::int64_t v);
    LogText& putHexWord(std::uint16_t v);
    LogText& putHexByte(std::uint8_t v);

    std::string* record_;
};

class CallLog {
public:
    static constexpr std::string_view kHeapMark = services::kHeapMark;

    // One call's line while the call runs: its arguments, its result and its
    // effects, each as pieces. The log lends the same draft to every call, so
    // that keeping a call allocates nothing once the buffers have grown.
    class Draft {
    public:
        LogText newArg();
        LogText newResult();   // replaces a result given before
        LogText newEffect();
        void markHeapCall() { heap_ = true; }

    private:
        friend class CallLog;
        void clear();
        std::string args_, result_, effects_;
        bool heap_ = false;
    };

    // Whether calls are kept; when not, callers need not draft them.
    bool kept() const { return kept_; }
    void setKept(bool kept) { kept_ = kept; }

    // The draft for the next call, emptied.
    Draft& startCall();
    // Keeps the drafted call of slot.
    void addCall(std::uint8_t slot, const Draft& draft);
    // Keeps the drafted call of slot that ended the run with fault.
    void addFailedCall(std::uint8_t slot, const Draft& draft, std::string_view fault);
    // Keeps a call of a slot the host does not provide, which ends the run.
    void addUnknownSlot(std::uint8_t slot, std::string_view fault);

    void clear();
    std::size_t size() const { return starts_.size(); }
    // The lines, formatted on first reading; later calls are formatted when
    // lines() is read again.
    const std::vector<std::string>& lines() const;
    // The lines from position mark on, formatted now.
    std::vector<std::string> since(std::size_t mark) const;

    static bool isHeapCall(std::string_view line);
    static std::vector<std::string> withoutHeapCalls(const std::vector<std::string>& lines);

    static std::string quote(std::string_view bytes);
    static std::string quoteChar(std::uint8_t c);
    static std::string hexWord(std::uint16_t value);   // 0x0500
    static std::string hexByte(std::uint8_t value);    // 0x1f

private:
    void addRecord(std::uint8_t slot, const Draft& draft, const std::string_view* fault);
    std::string format(std::size_t index) const;

    std::string records_;               // every call's record, one after another
    std::vector<std::size_t> starts_;   // where each call's record starts
    Draft draft_;
    mutable std::vector<std::string> formatted_;   // lines() as read so far
    bool kept_ = true;
};

}  // namespace tarn
