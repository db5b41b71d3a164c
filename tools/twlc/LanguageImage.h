// A language file (.TWL) in memory: the header bytes nobody interprets, the prompt
// count and the records in file order, with the byte form of the file and of its
// index (.TLI).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace twlc {

constexpr std::size_t kUninterpretedSize = 813;
constexpr std::size_t kHeaderSize = 815;
constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::size_t kIndexEntrySize = 4;
// The plug-in reads a text or hot-key string into a 4096-byte buffer with its
// terminator.
constexpr std::size_t kLongestString = 4095;
// The prompt count is a 16-bit word.
constexpr std::size_t kMostPrompts = 65535;
// The plug-in asks for prompts by a signed 16-bit number.
constexpr std::size_t kHighestReachablePrompt = 32767;

constexpr std::uint8_t kDefaultColour = 0x07;      // light grey on black
constexpr std::uint8_t kDefaultHighlight = 0x0F;   // white on black

struct Prompt {
    std::string text;      // code page 437 bytes
    std::string hotKeys;   // empty: the prompt has no hot-keys
    std::uint8_t colour = kDefaultColour;
    std::uint8_t highlight = kDefaultHighlight;
    std::uint16_t reserved = 0;

    // What a build writes for a number the source leaves out.
    bool isFiller() const;
    bool operator==(const Prompt& other) const;
};

struct LanguageImage {
    std::array<std::uint8_t, kUninterpretedSize> header{};
    std::uint16_t promptCount = 0;
    std::vector<Prompt> prompts;   // prompt N at N - 1, as the records follow each other

    std::vector<std::uint8_t> fileBytes() const;
    // One entry per record: the offset of its header.
    std::vector<std::uint8_t> indexBytes() const;
};

// A language file read back: everything that could be read whole, where each
// record starts, and what could not be read.
struct ParsedFile {
    LanguageImage image;
    bool headerComplete = false;
    std::vector<std::uint32_t> recordOffsets;
    std::optional<std::string> damage;   // a record cut short, with where
    std::size_t size = 0;
};

ParsedFile parseLanguageFile(const std::vector<std::uint8_t>& bytes);

std::uint16_t readWord(const std::uint8_t* at);
std::uint32_t readLong(const std::uint8_t* at);

}  // namespace twlc
