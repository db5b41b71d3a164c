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
// A log that nobody reads is not kept (setKept(false)): its lines cost far more
// memory than the calls' own data, so a long run would grow without end.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class CallLog {
public:
    static constexpr std::string_view kHeapMark = "[heap] ";

    // Whether lines are kept; when not, add drops them and callers need not build them.
    bool kept() const { return kept_; }
    void setKept(bool kept) { kept_ = kept; }
    void add(std::string line) {
        if (kept_) lines_.push_back(std::move(line));
    }
    void clear() { lines_.clear(); }
    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t size() const { return lines_.size(); }
    // The lines from position mark on.
    std::vector<std::string> since(std::size_t mark) const;

    static bool isHeapCall(std::string_view line);
    static std::vector<std::string> withoutHeapCalls(const std::vector<std::string>& lines);

    static std::string quote(std::string_view bytes);
    static std::string quoteChar(std::uint8_t c);
    static std::string hexWord(std::uint16_t value);   // 0x0500
    static std::string hexByte(std::uint8_t value);    // 0x1f

private:
    std::vector<std::string> lines_;
    bool kept_ = true;
};

}  // namespace tarn
