// The language file (.TWL) and its index (.TLI) as the plug-in reads them. All
// numbers in both files are little-endian.
#pragma once
#include <stdint.h>

namespace language {

// The language file begins with a header: bytes nobody interprets, then the
// number of prompt records that follow it back to back.
constexpr uint16_t kUninterpretedHeaderSize = 813;
constexpr uint16_t kPromptCountOffset = 813;
constexpr uint16_t kLanguageHeaderSize = 815;

// Each record starts with this many header bytes, then its text, then its hot-keys.
constexpr uint16_t kRecordHeaderSize = 8;
enum RecordHeaderOffset : uint16_t {
    kRecordTextLength = 0,
    kRecordHotKeyLength = 2,
    kRecordColour = 4,
    kRecordHighlightColour = 5,
    kRecordReserved = 6,
};

// The index holds one 4-byte record offset per prompt, prompt 1 first.
constexpr uint16_t kIndexEntrySize = 4;

// A text or hot-key string is read into one work buffer with its terminator, so
// the longest either can be is one byte less than the buffer.
constexpr uint16_t kWorkBufferSize = 4096;
constexpr uint16_t kLongestString = kWorkBufferSize - 1;

// Paths of the language and index file, with their terminator.
constexpr uint16_t kPathCapacity = 80;

// The language file's extension; nothing in the plug-in changes it.
extern const char* languageExtension;
extern const char kIndexExtension[];

inline uint16_t littleEndianWord(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
inline uint32_t littleEndianLong(const uint8_t* bytes) {
    return static_cast<uint32_t>(littleEndianWord(bytes)) |
           (static_cast<uint32_t>(littleEndianWord(bytes + 2)) << 16);
}

// The eight header bytes of a prompt record.
struct PromptRecordHeader {
    uint8_t bytes[kRecordHeaderSize];

    uint16_t textLength() const { return littleEndianWord(bytes + kRecordTextLength); }
    uint16_t hotKeyLength() const { return littleEndianWord(bytes + kRecordHotKeyLength); }
    uint8_t colour() const { return bytes[kRecordColour]; }
    uint8_t highlightColour() const { return bytes[kRecordHighlightColour]; }
};
static_assert(sizeof(PromptRecordHeader) == kRecordHeaderSize, "a record header is 8 bytes");

}  // namespace language
