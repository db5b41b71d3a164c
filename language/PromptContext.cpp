#include "language/PromptContext.h"
#include "hostio/FileHelpers.h"
#include "hostio/HostDirectory.h"
#include "hostio/PathHelpers.h"
#include "language/PromptCache.h"
#include "language/PromptRecord.h"
#include "runtime/HostData.h"
#include "runtime/HostServices.h"

namespace language {

namespace {

constexpr char kReadBinary[] = "rb";
constexpr char kPathFormat[] = "%s%s%s";
constexpr uint32_t kLargestSeek = 0x7FFFFFFF;

// Texts and hot-keys pass through this buffer on their way to their exact-size
// heap copies, and the language file's header on its way to its prompt count.
// Static rather than local: the image's stack is small, and neither a lookup
// nor a header read runs inside another.
char workBuffer[kWorkBufferSize];
static_assert(kLanguageHeaderSize <= kWorkBufferSize, "the header is read into the work buffer");

enum StringRead : int16_t {
    kStringRead,
    kStringUnreadable,   // longer than the buffer holds, or cut short in the file
    kStringNoMemory,
};

// Reads a string of length bytes at the file's position and copies it to the heap.
StringRead readString(host::HostFile file, uint16_t length, char*& copy) {
    copy = nullptr;
    if (length > kLongestString) return kStringUnreadable;
    // fread of zero bytes reports no item read; an empty string needs no read.
    if (length > 0 && host::fread(workBuffer, length, 1, file) != 1) return kStringUnreadable;
    workBuffer[length] = 0;
    copy = duplicateString(workBuffer);
    return copy == nullptr ? kStringNoMemory : kStringRead;
}

void discard(PromptRecord* record) {
    record->releaseStrings();
    delete record;
}

}  // namespace

PromptContext::PromptContext(OutputStream* stream)
    : status_(0), useIndex_(0), cache_(nullptr), stream_(stream), promptCount_(0), languagePath_(), indexPath_() {
    if (buildPaths() == 0 || readHeader() == 0) {
        status_ = 1;
        return;
    }
    // An index older than its language file may point anywhere: never use it.
    if (hostio::fileExists(indexPath_) == 1 && hostio::compareFileTimes(indexPath_, languagePath_) <= 0) useIndex_ = 1;
    cache_ = new PromptCache;
    if (cache_ == nullptr) status_ = 1;
    if (stream_ == nullptr) status_ = 1;
}

PromptContext::~PromptContext() {
    if (cache_ != nullptr) delete cache_;
}

// Language directory, the caller's language name and the extension; without a
// language directory, or when the three do not fit the path buffer, both paths
// stay empty and 0 is returned.
int16_t PromptContext::buildPaths() {
    const char* directory = hostio::hostDirectory(hostio::kLanguageDirectory);
    if (directory == nullptr) return 0;
    // The caller's language name waits in the index path's buffer, which is
    // filled only after the language path is made.
    char* name = indexPath_;
    // A name cut short by the copy is 79 characters, which with the extension
    // never fits, so the test below catches it as well.
    uint16_t nameLength =
        host::copyString(host::userRecord().plus(host::kUserLanguageName), name, kPathCapacity);
    uint32_t length = static_cast<uint32_t>(host::strlen(directory)) + nameLength + host::strlen(languageExtension);
    if (length >= kPathCapacity) {
        name[0] = 0;
        return 0;
    }
    host::sprintf(languagePath_, kPathFormat, directory, name, languageExtension);
    // languagePath ends in the language extension, which this replaces in place.
    hostio::changeExtension(indexPath_, languagePath_, kIndexExtension);
    return 1;
}

// The header, read whole, gives the prompt count; otherwise 0, with no prompts.
int16_t PromptContext::readHeader() {
    host::HostFile file = host::fopen(languagePath_, kReadBinary);
    if (file.isNull()) return 0;
    uint16_t items = host::fread(workBuffer, kLanguageHeaderSize, 1, file);
    host::fclose(file);
    if (items != 1) return 0;
    promptCount_ = littleEndianWord(reinterpret_cast<const uint8_t*>(workBuffer) + kPromptCountOffset);
    return 1;
}

host::HostFile PromptContext::locatePrompt(int16_t number) {
    if (number <= 0 || static_cast<uint16_t>(number) > promptCount()) return host::HostFile();
    if (useIndex_ == 1) {
        int16_t indexOpened = 0;
        host::HostFile file = locateThroughIndex(number, indexOpened);
        if (indexOpened == 1) return file;
    }
    return scanFor(number);
}

// indexOpened tells the caller whether to scan instead. An entry that cannot be
// read whole, or that points where no record can be, finds nothing.
host::HostFile PromptContext::locateThroughIndex(int16_t number, int16_t& indexOpened) {
    host::HostFile index = host::fopen(indexPath_, kReadBinary);
    indexOpened = index.isNull() ? 0 : 1;
    if (indexOpened == 0) return host::HostFile();
    uint8_t entry[kIndexEntrySize];
    int32_t entryOffset = static_cast<int32_t>(number - 1) * kIndexEntrySize;
    uint16_t items = 0;
    if (host::fseek(index, entryOffset, host::kSeekSet) == 0) items = host::fread(entry, kIndexEntrySize, 1, index);
    host::fclose(index);
    if (items != 1) return host::HostFile();
    // No record starts inside the header, and no seek goes beyond a signed long.
    uint32_t recordOffset = littleEndianLong(entry);
    if (recordOffset < kLanguageHeaderSize || recordOffset > kLargestSeek) return host::HostFile();
    host::HostFile file = host::fopen(languagePath_, kReadBinary);
    if (file.isNull()) return file;
    if (host::fseek(file, static_cast<int32_t>(recordOffset), host::kSeekSet) != 0) {
        host::fclose(file);
        return host::HostFile();
    }
    return file;
}

// Walks the records from the first. Stops at the end of the file and returns the
// file there; a record header cut short is not used and finds nothing.
host::HostFile PromptContext::scanFor(int16_t number) {
    host::HostFile file = host::fopen(languagePath_, kReadBinary);
    if (file.isNull()) return file;
    if (host::fseek(file, kLanguageHeaderSize, host::kSeekSet) != 0) {
        host::fclose(file);
        return host::HostFile();
    }
    for (int16_t skipped = 1; skipped < number; ++skipped) {
        if (host::feof(file) != 0) break;
        PromptRecordHeader record;
        if (host::fread(record.bytes, kRecordHeaderSize, 1, file) != 1 ||
            host::fseek(file, static_cast<int32_t>(record.textLength()) + record.hotKeyLength(), host::kSeekCur) != 0) {
            host::fclose(file);
            return host::HostFile();
        }
    }
    return file;
}

int16_t PromptContext::loadPrompt(int16_t number) {
    if (cache_ == nullptr) return 0;
    if (cache_->find(samePromptNumber, &number) == 1) return 1;
    host::HostFile file = locatePrompt(number);
    if (file.isNull()) return 0;
    PromptRecordHeader header;
    if (host::fread(header.bytes, kRecordHeaderSize, 1, file) != 1) {
        host::fclose(file);
        return 0;
    }
    PromptRecord* record = new PromptRecord(header.bytes, number);
    if (record == nullptr) {
        status_ = 1;
        host::fclose(file);
        return 0;
    }
    char* text = nullptr;
    char* hotKeys = nullptr;
    StringRead read = readString(file, header.textLength(), text);
    record->setText(text);
    if (read == kStringRead && header.hotKeyLength() != 0) {
        read = readString(file, header.hotKeyLength(), hotKeys);
        record->setHotKeys(hotKeys);
    }
    host::fclose(file);
    // A record without its whole text and hot-keys is never kept: the rest of
    // the plug-in relies on every cached prompt having a text.
    if (read != kStringRead) {
        if (read == kStringNoMemory) status_ = 1;
        discard(record);
        return 0;
    }
    if (cache_->insertFirst(record) == 0) {
        discard(record);
        return 0;
    }
    return 1;
}

const char* PromptContext::promptText(int16_t number) {
    if (cache_ == nullptr || cache_->find(samePromptNumber, &number) == 0) return nullptr;
    return static_cast<const PromptRecord*>(cache_->currentItem())->text();
}

const char* PromptContext::promptHotKeys(int16_t number) {
    if (cache_ == nullptr || cache_->find(samePromptNumber, &number) == 0) return nullptr;
    return static_cast<const PromptRecord*>(cache_->currentItem())->hotKeys();
}

}  // namespace language
