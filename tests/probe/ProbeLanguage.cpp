// Probe job 3: prompt lookups on either build. The second word of the main entry
// picks what runs, the third is its prompt number; a list of numbers comes from
// the environment (PROBE_PROMPTS, comma-separated). Every result goes to the
// caller through printf_user, so the two builds' logs and transcripts compare.
#include "language/PromptCache.h"
#include "language/PromptContext.h"
#include "language/PromptRecord.h"
#include "runtime/HostPtr.h"
#include "runtime/HostServices.h"
#include "terminal/OutputStream.h"
#include "tests/probe/ProbeLanguageCases.h"
#include "tests/probe/ProbeJobs.h"

namespace {

using namespace probe;

using language::PromptContext;

constexpr uint16_t kListCapacity = 256;
constexpr char kListSeparators[] = ",";
constexpr char kMarker[] = "-- %s\n";

const char* shown(const char* s) { return s == nullptr ? "(none)" : s; }

void reportContext(PromptContext& context) {
    host::printf_user("status=%d useIndex=%d cache=%d count=%u\n", context.status(), context.useIndex(),
                      context.cache() == nullptr ? 0 : 1, context.promptCount());
    host::printf_user("language=[%s] index=[%s]\n", context.languagePath(), context.indexPath());
}

// One load and what the cache holds for the number afterwards.
void reportLoad(PromptContext& context, int16_t number) {
    int16_t loaded = context.loadPrompt(number);
    const char* text = context.promptText(number);
    host::printf_user("prompt %d: loaded=%d", number, loaded);
    if (text != nullptr) {
        const language::PromptRecord* record =
            static_cast<const language::PromptRecord*>(context.cache()->currentItem());
        host::printf_user(" colour=%x highlight=%x length=%u", record->colour(), record->highlightColour(),
                          record->header().textLength());
    }
    host::printf_user(" text=[%s] hotkeys=[%s]\n", shown(text), shown(context.promptHotKeys(number)));
}

void loadList(PromptContext& context) {
    host::HostPtr list = host::getenv("PROBE_PROMPTS");
    if (list.isNull()) return;
    char numbers[kListCapacity];
    host::copyString(list, numbers, kListCapacity);
    for (char* item = host::strtok(numbers, kListSeparators); item != nullptr; item = host::strtok(nullptr, kListSeparators))
        reportLoad(context, host::atoi(item));
    host::printf_user("status=%d failed=%d\n", context.status(),
                      context.cache() == nullptr ? -1 : context.cache()->failed());
}

void locate(PromptContext& context, int16_t number) {
    host::HostFile file = context.locatePrompt(number);
    if (file.isNull()) {
        host::printf_user("located %d: none\n", number);
        return;
    }
    language::PromptRecordHeader header;
    uint16_t read = host::fread(header.bytes, language::kRecordHeaderSize, 1, file);
    host::fclose(file);
    host::printf_user("located %d: header read=%u textLength=%u hotKeyLength=%u\n", number, read,
                      header.textLength(), header.hotKeyLength());
}

void withStream(int16_t job, int16_t number) {
    terminal::OutputStream stream;
    PromptContext context(&stream);
    reportContext(context);
    switch (job) {
        case kProbeLoadList: loadList(context); break;
        case kProbeLoadRange:
            for (int32_t n = 1; n <= number; ++n) reportLoad(context, static_cast<int16_t>(n));
            break;
        case kProbeLoadTwice:
            host::printf_user(kMarker, "first load");
            reportLoad(context, number);
            host::printf_user(kMarker, "second load");
            reportLoad(context, number);
            break;
        case kProbeNotLoaded:
            host::printf_user("before: text=[%s] hotkeys=[%s]\n", shown(context.promptText(number)),
                              shown(context.promptHotKeys(number)));
            reportLoad(context, number);
            break;
        case kProbeLocate: locate(context, number); break;
        default: break;
    }
    host::printf_user(kMarker, "done");
}

// A context lives for one piece of work, so a cache of every prompt of a large
// file never builds up: the image's heap holds only some hundreds of prompts.
// A range that starts later lets a long run be shared out among several.
void loadEach(int16_t last) {
    int32_t first = 1;
    host::HostPtr from = host::getenv("PROBE_PROMPTS");
    if (!from.isNull()) {
        char number[kListCapacity];
        host::copyString(from, number, kListCapacity);
        first = host::atoi(number);
    }
    terminal::OutputStream stream;
    // A 32-bit count, so that a last of 32767 ends.
    for (int32_t n = first; n <= last; ++n) {
        PromptContext context(&stream);
        if (n == first) reportContext(context);
        reportLoad(context, static_cast<int16_t>(n));
    }
    host::printf_user(kMarker, "done");
}

void withoutStream(int16_t job, int16_t number) {
    PromptContext context(nullptr);
    reportContext(context);
    if (job == kProbeNullStream) reportLoad(context, number);
    if (job == kProbeNoStreamList) loadList(context);
}

}  // namespace

void probeLanguage(int16_t b, int16_t c) {
    switch (b) {
        case kProbeNullStream:
        case kProbeNoStreamList: withoutStream(b, c); break;
        case kProbeLoadEach: loadEach(c); break;
        default: withStream(b, c); break;
    }
}
