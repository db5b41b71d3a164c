// The object through which all prompt work is done: it knows the caller's
// language file and its index, decides once whether the index can be trusted,
// and keeps the prompts read so far in its cache. Made on the stack for one piece
// of work; it borrows the OutputStream the prompts are written to.
#pragma once
#include <stdint.h>
#include "language/LanguageFormat.h"
#include "runtime/HostPtr.h"

namespace terminal {
class OutputStream;
}

namespace language {

using terminal::OutputStream;

class PromptCache;

class PromptContext {
public:
    // Afterwards status() is 0 when prompts can be looked up, 1 when not.
    explicit PromptContext(OutputStream* stream);
    // Destroys the cache with its records; the stream is left alone.
    ~PromptContext();

    // The language file, opened and positioned at prompt number's record header,
    // or null. The caller reads the record and closes the file.
    host::HostFile locatePrompt(int16_t number);
    // 1 when the prompt is in the cache afterwards, 0 when it cannot be read.
    int16_t loadPrompt(int16_t number);
    // The cached prompt's text or hot-keys, or null; never read the file.
    const char* promptText(int16_t number);
    const char* promptHotKeys(int16_t number);

    // Writes prompt number through the stream in its colours, acting on its
    // carets, backslash escapes, line feeds and embedded commands. -1 when the
    // prompt cannot be found or read (nothing is written); otherwise 0, or with
    // waitForKey and hot-keys the 1-based position of the hot-key pressed.
    int16_t showPrompt(int16_t number, int16_t waitForKey);
    // At the at sign at of a prompt's text: runs @aNAME@ (a display file) or
    // @pNAME@ (host menu function 60) and returns its closing at sign; for
    // anything else writes the at sign as text and returns at.
    const char* runPromptCommand(const char* at);

    int16_t status() const { return status_; }
    int16_t useIndex() const { return useIndex_; }
    PromptCache* cache() const { return cache_; }
    OutputStream* stream() const { return stream_; }
    uint16_t promptCount() const { return promptCount_; }
    const char* languagePath() const { return languagePath_; }
    const char* indexPath() const { return indexPath_; }

    PromptContext(const PromptContext&) = delete;
    PromptContext& operator=(const PromptContext&) = delete;

private:
    int16_t buildPaths();
    int16_t readHeader();
    host::HostFile locateThroughIndex(int16_t number, int16_t& indexOpened);
    host::HostFile scanFor(int16_t number);

    int16_t status_;
    int16_t useIndex_;
    PromptCache* cache_;
    OutputStream* stream_;
    // Of the language file's header only the prompt count is used after it is read.
    uint16_t promptCount_;
    char languagePath_[kPathCapacity];
    char indexPath_[kPathCapacity];
};

}  // namespace language
