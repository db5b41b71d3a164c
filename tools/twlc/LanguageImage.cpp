/*
 * Turns the bytes of a language file into a LanguageImage and back, and derives the index from the
 * same prompts. Numbers are stored low byte first, and records of varying length follow the header
 * without gaps, so each record's place depends on the lengths of those before it. The parser, the
 * writer and recordSize must therefore agree on the layout. Parsing reports damage in its result
 * and keeps what came before it, while writing throws when a value does not fit its field.
 */
#include "tools/twlc/LanguageImage.h"

#include <algorithm>
#include <stdexcept>

namespace twlc {

namespace {

// Low byte first: 0x1234 is written as 0x34, 0x12.
void appendWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
    appendWord(out, static_cast<std::uint16_t>(value));
    appendWord(out, static_cast<std::uint16_t>(value >> 16));
}

std::size_t recordSize(const Prompt& p) { return kRecordHeaderSize + p.text.size() + p.hotKeys.size(); }

}  // namespace

// Neither reader checks bounds: the caller makes sure that two bytes, or four for readLong, are
// there.
std::uint16_t readWord(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
// The high word is widened before the shift, since shifting 0x8000 or more by 16 would overflow an
// int.
std::uint32_t readLong(const std::uint8_t* at) { return readWord(at) | (static_cast<std::uint32_t>(readWord(at + 2)) << 16); }

// One field that differs from its default is enough to make a prompt count as real, even with both
// strings empty.
bool Prompt::isFiller() const { return *this == Prompt{}; }

bool Prompt::operator==(const Prompt& other) const {
    return text == other.text && hotKeys == other.hotKeys && colour == other.colour && highlight == other.highlight &&
           reserved == other.reserved;
}

std::vector<std::uint8_t> LanguageImage::fileBytes() const {
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // Written as it stands, not taken from prompts.size(), so a count that disagrees with the
    // records survives reading and writing back.
    appendWord(out, promptCount);
    for (const Prompt& p : prompts) {
        // Tested before the casts below, which would turn a length of 65536 into 0 and make the
        // next record start in the wrong place.
        if (p.text.size() > 0xFFFF || p.hotKeys.size() > 0xFFFF)
            throw std::length_error("a prompt string is longer than a record can hold");
        appendWord(out, static_cast<std::uint16_t>(p.text.size()));
        appendWord(out, static_cast<std::uint16_t>(p.hotKeys.size()));
        out.push_back(p.colour);
        out.push_back(p.highlight);
        appendWord(out, p.reserved);
        out.insert(out.end(), p.text.begin(), p.text.end());
        out.insert(out.end(), p.hotKeys.begin(), p.hotKeys.end());
    }
    return out;
}

std::vector<std::uint8_t> LanguageImage::indexBytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(prompts.size() * kIndexEntrySize);
    // The first record starts right behind the header. A prompt with 5 bytes of text and 2 hot
    // keys takes 8 + 5 + 2, so the next entry is 15 higher.
    std::size_t offset = kHeaderSize;
    for (const Prompt& p : prompts) {
        if (offset > 0xFFFFFFFFu) throw std::length_error("the language file outgrows the index's 32-bit offsets");
        appendLong(out, static_cast<std::uint32_t>(offset));
        offset += recordSize(p);
    }
    return out;
}

ParsedFile parseLanguageFile(const std::vector<std::uint8_t>& bytes) {
    ParsedFile parsed;
    parsed.size = bytes.size();
    if (bytes.size() < kHeaderSize) {
        // What there is of the header is still kept, never more than the array holds.
        std::copy_n(bytes.begin(), std::min(bytes.size(), kUninterpretedSize), parsed.image.header.begin());
        parsed.damage = "the header is cut short: the file has " + std::to_string(bytes.size()) + " of its " +
                        std::to_string(kHeaderSize) + " header bytes";
        return parsed;
    }
    parsed.headerComplete = true;
    std::copy_n(bytes.begin(), kUninterpretedSize, parsed.image.header.begin());
    parsed.image.promptCount = readWord(bytes.data() + kUninterpretedSize);
    std::size_t at = kHeaderSize;
    // The end of the file ends the loop, not promptCount; the two are compared elsewhere. A file
    // that is only a header has no records and no damage.
    while (at < bytes.size()) {
        const std::size_t number = parsed.image.prompts.size() + 1;
        const std::size_t left = bytes.size() - at;
        if (left < kRecordHeaderSize) {
            parsed.damage = "record " + std::to_string(number) + " at offset " + std::to_string(at) +
                            " is cut short: its header needs 8 bytes, the file has " + std::to_string(left) + " left";
            break;
        }
        const std::uint8_t* h = bytes.data() + at;
        const std::size_t textLength = readWord(h);
        const std::size_t hotKeyLength = readWord(h + 2);
        const std::size_t need = kRecordHeaderSize + textLength + hotKeyLength;
        // Lengths of 10 and 3 need 21 bytes, so 20 left is damage. The strings are copied only
        // after this test, and the next record cannot be located once a length is wrong, so
        // parsing stops.
        if (need > left) {
            parsed.damage = "record " + std::to_string(number) + " at offset " + std::to_string(at) +
                            " runs past the end of the file: it needs " + std::to_string(need) +
                            " bytes, the file has " + std::to_string(left) + " left";
            break;
        }
        Prompt p;
        p.colour = h[4];
        p.highlight = h[5];
        p.reserved = readWord(h + 6);
        const char* text = reinterpret_cast<const char*>(h + kRecordHeaderSize);
        p.text.assign(text, textLength);
        p.hotKeys.assign(text + textLength, hotKeyLength);
        // Kept in step with prompts: entry i of both belongs to prompt i + 1.
        parsed.recordOffsets.push_back(static_cast<std::uint32_t>(at));
        parsed.image.prompts.push_back(std::move(p));
        at += need;
    }
    return parsed;
}

}  // namespace twlc
