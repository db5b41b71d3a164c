#include "host/core/CallLog.h"

#include <cstdio>

#include "host/core/handlers/ServiceSignatures.h"
#include "services/LogQuoting.h"

namespace tarn {

namespace {

// A record: flags, slot, then pieces. A piece is a tag and its value; the
// section tags start the next part of the line (in the order of the line: the
// arguments, the result, the effects, a fault) and carry no value.
enum RecordFlag : std::uint8_t {
    kHeapCall = 1,      // shown with kHeapMark
    kUnknownSlot = 2,   // a slot the host does not provide: "slotN()"
};

// The order matters: format takes every tag up to kFaultTag as a section, so a new section belongs
// before kTextTag and a new piece after kFaultTag.
enum Tag : std::uint8_t {
    // Sections
    kArgTag = 1,
    kResultTag,
    kEffectTag,
    kFaultTag,
    // Pieces and their values
    kTextTag,      // length, bytes
    kQuotedTag,    // length, bytes
    kCharTag,      // one byte
    kNumberTag,    // zigzag varint
    kHexWordTag,   // varint
    kHexByteTag,   // one byte
};

constexpr std::uint8_t kVarintMore = 0x80;
constexpr std::uint8_t kVarintBits = 0x7F;
constexpr unsigned kVarintShift = 7;

// Low seven bits go first, and the high bit says that more follow: 300 is stored as 0xAC 0x02.
// Zero still takes one byte, so a value is never missing after its tag.
void putVarint(std::string& out, std::uint64_t v) {
    while (v >= kVarintMore) {
        out += static_cast<char>((v & kVarintBits) | kVarintMore);
        v >>= kVarintShift;
    }
    out += static_cast<char>(v);
}

void putTag(std::string& out, Tag tag) { out += static_cast<char>(tag); }

void putBytes(std::string& out, Tag tag, std::string_view bytes) {
    putTag(out, tag);
    putVarint(out, bytes.size());
    out += bytes;
}

// Reads a record written by the functions above.
class RecordReader {
public:
    explicit RecordReader(std::string_view record) : record_(record) {}
    bool atEnd() const { return at_ >= record_.size(); }
    // There is no bounds check here: format asks atEnd before each tag and relies on the writer
    // having put the whole value behind it.
    std::uint8_t byte() { return static_cast<std::uint8_t>(record_[at_++]); }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (unsigned shift = 0;; shift += kVarintShift) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & kVarintBits) << shift;
            if ((b & kVarintMore) == 0) return v;
        }
    }
    // The result is a view into the log's own records, so it has to be used before another call is
    // added; readPiece copies it at once.
    std::string_view bytes() {
        const auto n = static_cast<std::size_t>(varint());
        const std::string_view b = record_.substr(at_, n);
        at_ += n;
        return b;
    }

private:
    std::string_view record_;
    std::size_t at_ = 0;
};

void appendQuoted(std::string& out, std::string_view bytes) {
    services::quote(bytes.data(), bytes.size(), services::kStringQuote,
                    [&out](const char* piece, std::uint8_t n) { out.append(piece, n); });
}

void appendQuotedChar(std::string& out, std::uint8_t c) {
    const char byte = static_cast<char>(c);
    services::quote(&byte, std::size_t{1}, services::kCharQuote,
                    [&out](const char* piece, std::uint8_t n) { out.append(piece, n); });
}

void readPiece(RecordReader& in, Tag tag, std::string& out) {
    switch (tag) {
        case kTextTag: out += in.bytes(); return;
        case kQuotedTag: appendQuoted(out, in.bytes()); return;
        case kCharTag: appendQuotedChar(out, in.byte()); return;
        case kNumberTag: {
            const std::uint64_t z = in.varint();
            // Undoes the zigzag of putNumber: the lowest bit is the sign, and the negation turns
            // it into a mask of all zeros or all ones. So 4 gives 2, and 3 gives 1 xor -1, which
            // is -2.
            const auto v = static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
            out += std::to_string(v);
            return;
        }
        case kHexWordTag: out += CallLog::hexWord(static_cast<std::uint16_t>(in.varint())); return;
        case kHexByteTag: out += CallLog::hexByte(in.byte()); return;
        default: return;
    }
}

// Writes a line from its record's sections as they come: the arguments inside
// the parentheses, " = result" unless the result shows nothing, " -> " before
// the first effect and ", " between the others, " !! " before a fault.
class LineWriter {
public:
    explicit LineWriter(std::string& line) : line_(line) {}

    void section(Tag tag) {
        if (tag == kArgTag) {
            if (args_++ != 0) line_ += services::kNextItem;
            return;
        }
        leaveSection();
        if (tag == kResultTag) {
            inResult_ = true;
            resultStart_ = line_.size();
            line_ += kResultMark;
        } else if (tag == kEffectTag) {
            line_ += effects_++ == 0 ? services::kFirstEffect : services::kNextItem;
        } else {
            line_ += services::kFaultMark;
        }
    }
    void finish() { leaveSection(); }

private:
    static constexpr std::string_view kResultMark = services::kResultMark;
    void leaveSection() {
        // The first section that is not an argument closes the parenthesis, and the flag keeps
        // later sections from closing it again.
        if (!argsClosed_) {
            line_ += ')';
            argsClosed_ = true;
        }
        // A result can have a piece and still show nothing, such as a text of length zero. The
        // line is then exactly as long as it was after the mark, and the mark is cut off again.
        if (inResult_ && line_.size() == resultStart_ + kResultMark.size()) line_.resize(resultStart_);
        inResult_ = false;
    }

    std::string& line_;
    unsigned args_ = 0, effects_ = 0;
    bool argsClosed_ = false, inResult_ = false;
    std::size_t resultStart_ = 0;
};

}  // namespace

LogText& LogText::putText(std::string_view shown) {
    putBytes(*record_, kTextTag, shown);
    return *this;
}

LogText& LogText::putQuoted(std::string_view bytes) {
    putBytes(*record_, kQuotedTag, bytes);
    return *this;
}

LogText& LogText::putCharacter(std::uint8_t c) {
    putTag(*record_, kCharTag);
    *record_ += static_cast<char>(c);
    return *this;
}

LogText& LogText::putNumber(std::int64_t v) {
    putTag(*record_, kNumberTag);
    // Zigzag keeps small negative numbers short: -1 becomes 1 and 1 becomes 2, one byte each,
    // where -1 as a plain 64-bit varint would take ten. The shift is done unsigned so that no
    // signed value overflows.
    putVarint(*record_, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    return *this;
}

LogText& LogText::putHexWord(std::uint16_t v) {
    putTag(*record_, kHexWordTag);
    putVarint(*record_, v);
    return *this;
}

LogText& LogText::putHexByte(std::uint8_t v) {
    putTag(*record_, kHexByteTag);
    *record_ += static_cast<char>(v);
    return *this;
}

LogText CallLog::Draft::newArg() {
    putTag(args_, kArgTag);
    return LogText(&args_);
}

// No tag is written here, unlike for arguments and effects: addRecord adds it, and only when the
// result has pieces.
LogText CallLog::Draft::newResult() {
    result_.clear();
    return LogText(&result_);
}

LogText CallLog::Draft::newEffect() {
    putTag(effects_, kEffectTag);
    return LogText(&effects_);
}

void CallLog::Draft::clear() {
    args_.clear();
    result_.clear();
    effects_.clear();
    heap_ = false;
}

// There is one draft, so a call has to be added before the next startCall empties it.
CallLog::Draft& CallLog::startCall() {
    draft_.clear();
    return draft_;
}

void CallLog::addCall(std::uint8_t slot, const Draft& draft) { addRecord(slot, draft, nullptr); }

void CallLog::addFailedCall(std::uint8_t slot, const Draft& draft, std::string_view fault) {
    addRecord(slot, draft, &fault);
}

void CallLog::addRecord(std::uint8_t slot, const Draft& draft, const std::string_view* fault) {
    // Leaving before starts_ grows keeps size() and the positions taken from it in step with the
    // records.
    if (!kept_) return;
    starts_.push_back(records_.size());
    records_ += static_cast<char>(draft.heap_ ? kHeapCall : 0);
    records_ += static_cast<char>(slot);
    records_ += draft.args_;
    // The result has to stand between the arguments and the effects, because LineWriter writes
    // sections as they come and cannot go back inside the closed parenthesis.
    if (!draft.result_.empty()) {
        putTag(records_, kResultTag);
        records_ += draft.result_;
    }
    records_ += draft.effects_;
    // The fault goes last, after whatever the draft had gathered when the run ended.
    if (fault) {
        putTag(records_, kFaultTag);
        putBytes(records_, kTextTag, *fault);
    }
}

// Uses the same layout as addRecord but without a draft, so slot 200 reads as "slot200() !! " and
// the fault.
void CallLog::addUnknownSlot(std::uint8_t slot, std::string_view fault) {
    if (!kept_) return;
    starts_.push_back(records_.size());
    records_ += static_cast<char>(kUnknownSlot);
    records_ += static_cast<char>(slot);
    putTag(records_, kFaultTag);
    putBytes(records_, kTextTag, fault);
}

void CallLog::clear() {
    records_.clear();
    starts_.clear();
    // This must be emptied along with starts_, since lines() takes its size as the index of the
    // next call to format.
    formatted_.clear();
}

std::string CallLog::format(std::size_t index) const {
    const std::size_t start = starts_[index];
    // A record ends where the next one starts, and the last one ends with the string. The index
    // must be below size().
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : records_.size();
    RecordReader in(std::string_view(records_).substr(start, end - start));
    const std::uint8_t flags = in.byte();
    const std::uint8_t slot = in.byte();
    std::string line = (flags & kHeapCall) ? std::string(kHeapMark) : std::string();
    if (flags & kUnknownSlot) {
        line += "slot" + std::to_string(slot);
    } else if (const ServiceSignature* signature = signatureOf(slot)) {
        line += signature->name;
    }
    line += '(';
    LineWriter writer(line);
    while (!in.atEnd()) {
        const auto tag = static_cast<Tag>(in.byte());
        if (tag <= kFaultTag) writer.section(tag);
        else readPiece(in, tag, line);
    }
    // Closes the parenthesis of a call that had neither result, effect nor fault, and drops an
    // empty result mark at the end of the line.
    writer.finish();
    return line;
}

const std::vector<std::string>& CallLog::lines() const {
    // Picks up after the lines already made; these stay valid because a record does not change
    // once it is added.
    for (std::size_t i = formatted_.size(); i < starts_.size(); ++i) formatted_.push_back(format(i));
    return formatted_;
}

std::vector<std::string> CallLog::since(std::size_t mark) const {
    std::vector<std::string> out;
    // Formats afresh without touching the cache of lines(); a mark at or past the end gives an
    // empty list.
    for (std::size_t i = mark; i < starts_.size(); ++i) out.push_back(format(i));
    return out;
}

// substr stops at the end of the line, so a line shorter than the mark simply compares unequal.
bool CallLog::isHeapCall(std::string_view line) { return line.substr(0, kHeapMark.size()) == kHeapMark; }

std::vector<std::string> CallLog::withoutHeapCalls(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!isHeapCall(line)) kept.push_back(line);
    return kept;
}

std::string CallLog::quote(std::string_view bytes) {
    std::string out;
    appendQuoted(out, bytes);
    return out;
}

std::string CallLog::quoteChar(std::uint8_t c) {
    std::string out;
    appendQuotedChar(out, c);
    return out;
}

std::string CallLog::hexWord(std::uint16_t value) {
    // Room for "0x", four digits and the NUL.
    char text[7];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string CallLog::hexByte(std::uint8_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

}  // namespace tarn
