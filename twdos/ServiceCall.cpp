#include "twdos/ServiceCall.h"

#include "twdos/HostState.h"

extern "C" [[noreturn]] void twdos_abort_run();

namespace twdos {

namespace {

using services::kBufferWord;
using services::kFileWord;
using services::kNullWord;
using services::kPointerWord;

char argsStorage[ServiceCall::kArgsBytes];
char resultStorage[ServiceCall::kResultBytes];
char effectsStorage[ServiceCall::kEffectsBytes];

}  // namespace

ServiceCall::ServiceCall(const ServiceShape& shape, const uint16_t* words, uint16_t wordCount)
    : shape_(shape), words_(words), wordCount_(wordCount), nextVarWord_(0), ranges_(),
      args_(argsStorage, sizeof argsStorage), result_(resultStorage, sizeof resultStorage),
      effects_(effectsStorage, sizeof effectsStorage) {
    // The further values start behind the fixed arguments: after a pointer and a word, which take
    // 2 + 1 words, the first is word 3.
    for (char a : shape.args) nextVarWord_ = static_cast<uint16_t>(nextVarWord_ + services::wordsOf(a));
}

uint16_t ServiceCall::word(int index) const {
    // The index counts arguments, not words: behind a pointer, argument 1 starts at word 2. A
    // position past the copied words reads as 0.
    uint16_t at = 0;
    for (int i = 0; i < index && shape_.args[i]; ++i) at = static_cast<uint16_t>(at + services::wordsOf(shape_.args[i]));
    return at < wordCount_ ? words_[at] : 0;
}

uint32_t ServiceCall::dword(int index) const {
    uint16_t at = 0;
    for (int i = 0; i < index && shape_.args[i]; ++i) at = static_cast<uint16_t>(at + services::wordsOf(shape_.args[i]));
    // Both halves must be there; a value with only its low word copied reads as 0.
    if (at + 1 >= wordCount_) return 0;
    return (static_cast<uint32_t>(words_[at + 1]) << 16) | words_[at];
}

uint16_t ServiceCall::nextWord() {
    // Here a missing value ends the run, where a missing fixed argument reads as 0. fault does not
    // return, so the read below stays in range.
    if (nextVarWord_ >= wordCount_) fault("more values than the host reads from the stack");
    return words_[nextVarWord_++];
}

uint32_t ServiceCall::nextLong() {
    // Taken in a statement of its own, because within one expression the two calls could run in
    // either order and swap the halves.
    const uint16_t low = nextWord();
    return (static_cast<uint32_t>(nextWord()) << 16) | low;
}

Text& ServiceCall::newArg() {
    if (anyArg_) args_.add(services::kNextItem);
    anyArg_ = true;
    return args_;
}

Text& ServiceCall::newEffect() {
    effects_.add(anyEffect_ ? services::kNextItem : services::kFirstEffect);
    anyEffect_ = true;
    return effects_;
}

int16_t ServiceCall::intArg(int index) {
    const auto v = static_cast<int16_t>(word(index));
    newArg().addDecimal(v);
    return v;
}

uint16_t ServiceCall::wordArg(int index) {
    const uint16_t v = word(index);
    newArg().addUnsigned(v);
    return v;
}

uint8_t ServiceCall::charArg(int index) {
    const auto v = static_cast<uint8_t>(word(index));
    newArg().addQuotedChar(v);
    return v;
}

int32_t ServiceCall::longArg(int index) {
    const auto v = static_cast<int32_t>(dword(index));
    newArg().addDecimal(v);
    return v;
}

uint16_t ServiceCall::optionalStringArg(int index, char* to, uint16_t capacity, bool& isNull) {
    const Far p = pointer(index);
    isNull = p.isNull();
    if (isNull) {
        showArg(kNullWord);
        to[0] = 0;
        return 0;
    }
    // A string that does not end within the host's buffer would come out cut:
    // the run ends instead of going on with a wrong string.
    if (farLength(p, capacity) == capacity) fault("a string longer than the host reads");
    const uint16_t n = farString(to, capacity, p);
    noteRange(index, p, static_cast<uint16_t>(n + 1));
    newArg().addQuoted(to, n);
    return n;
}

uint16_t ServiceCall::stringArg(int index, char* to, uint16_t capacity) {
    if (pointer(index).isNull()) {
        showArg(kNullWord);
        fault("a null pointer where a string is needed");
    }
    bool isNull = false;
    return optionalStringArg(index, to, capacity, isNull);
}

Far ServiceCall::bufferArg(int index) {
    const Far p = pointer(index);
    if (p.isNull()) {
        showArg(kNullWord);
        fault("a null pointer where a buffer is needed");
    }
    showArg(kBufferWord);
    return p;
}

Far ServiceCall::pointerArg(int index) {
    const Far p = pointer(index);
    describePointer(newArg(), p);
    return p;
}

HostFile& ServiceCall::fileArg(int index) {
    const Far p = pointer(index);
    HostFile* file = state.fileAt(p);
    if (file == nullptr) {
        showArg(p.isNull() ? kNullWord : kPointerWord);
        fault("not an open FILE");
    }
    Text& t = newArg();
    t.add(kFileWord);
    t.addUnsigned(file->number);
    return *file;
}

void ServiceCall::noteRange(int index, Far start, uint16_t size) { ranges_.note(index, start.linear(), size); }

void ServiceCall::writeTo(int index, Far at, const void* data, uint16_t n) {
    farWrite(at, data, n);
    const Far base = pointer(index);
    // Measured from the argument's own pointer, not from the place written: 4 bytes written at
    // base + 6 note 10 bytes.
    noteRange(index, base, static_cast<uint16_t>(at.linear() - base.linear() + n));
}

void ServiceCall::describePointer(Text& out, Far p) const {
    if (p.isNull()) {
        out.add(kNullWord);
        return;
    }
    int argument = 0;
    uint32_t into = 0;
    if (ranges_.find(p.linear(), argument, into)) {
        out.add(services::kArgumentWord);
        out.addUnsigned(static_cast<uint32_t>(argument + 1));
        if (into != 0) {
            out.add('+');
            out.addUnsigned(into);
        }
        return;
    }
    uint16_t offset = 0;
    if (const NamedObject* named = state.namedAt(p, &offset)) {
        out.add(named->name);
        if (offset != 0) {
            out.add('+');
            out.addUnsigned(offset);
        }
        return;
    }
    if (HostFile* file = state.fileAt(p)) {
        out.add(kFileWord);
        out.addUnsigned(file->number);
        return;
    }
    out.add(kPointerWord);
}

void ServiceCall::logLine() {
    writeLine();
    state.callLog.write("\r\n", 2);
}

// name(args) = result -> effects, without the line end.
void ServiceCall::writeLine() {
    OutputFile& log = state.callLog;
    if (heap_) log.write(services::kHeapMark);
    log.write(shape_.name);
    log.write("(", 1);
    log.write(args_.data(), args_.size());
    log.write(")", 1);
    if (!result_.empty()) {
        log.write(services::kResultMark);
        log.write(result_.data(), result_.size());
    }
    log.write(effects_.data(), effects_.size());
    if (args_.cut() || result_.cut() || effects_.cut()) log.write(" [line cut]");
}

void ServiceCall::fault(const char* what) {
    Text failure(state.failure, HostState::kFailureBytes);
    failure.add(shape_.name);
    failure.add(": ");
    failure.add(what);
    state.failed = true;
    writeLine();
    OutputFile& log = state.callLog;
    log.write(services::kFaultMark);
    log.write(state.failure);
    log.write("\r\n", 2);
    state.flushAll();
    twdos_abort_run();
}

}  // namespace twdos
