// FILE services from DOS handles: fopen, fseek, fgets, fgetc, fread, setvbuf,
// feof, fclose. Each FILE reads through a buffer of its own; the rules are
// services/FileRules.h's and TextMode.h's.
#include "twdos/HostState.h"
#include "twdos/ServiceCall.h"
#include "services/FileRules.h"
#include "services/TextMode.h"

namespace twdos {

namespace {

constexpr uint32_t kEofWord = 0xFFFF;
using services::kNoByte;
constexpr uint16_t kModeBytes = 16;
constexpr uint16_t kLineBytes = 1024;    // the longest line one fgets returns
constexpr uint16_t kReadChunk = 256;
constexpr uint32_t kMostRead = 0xFFF0;   // one fread fills at most a segment

using services::FileMode;

int16_t openHandle(Far path, const FileMode& mode) {
    if (mode.truncate) return dos::create(path);
    const dos::OpenAccess access = !mode.write ? dos::kReadOnly : mode.read ? dos::kReadWrite : dos::kWriteOnly;
    int16_t handle = dos::open(path, access);
    if (handle == -dos::kFileNotFound && mode.create) handle = dos::create(path);
    if (handle >= 0 && mode.append) dos::seek(static_cast<uint16_t>(handle), 0, dos::kFromEnd);
    return handle;
}

// The next byte from the file's buffer, refilled from DOS; kNoByte at the end.
int16_t rawByte(HostFile& f, bool markEnd) {
    if (f.at == f.filled) {
        const int32_t n = dos::read(f.handle, own(f.buffer), HostFile::kBufferBytes);
        if (n <= 0) {
            if (markEnd) f.eof = true;
            return kNoByte;
        }
        f.filled = static_cast<uint16_t>(n);
        f.at = 0;
    }
    return f.buffer[f.at++];
}

// The next byte as the file's mode reads it; kNoByte at the end.
int16_t readByte(HostFile& f) {
    // The file's buffer as the text-mode reading both hosts share takes it: a
    // byte read ahead after a CR comes first.
    struct BufferSource {
        HostFile& f;
        int16_t next(bool lookAhead) {
            if (lookAhead || f.pending == kNoByte) return rawByte(f, !lookAhead);
            const int16_t c = f.pending;
            f.pending = kNoByte;
            return c;
        }
        void putBack(int16_t c) { f.pending = c; }
    };
    BufferSource source{f};
    return services::readTextModeByte(source, f.text);
}

int32_t logicalPosition(HostFile& f) {
    const int32_t dosPosition = dos::seek(f.handle, 0, dos::kFromHere);
    return dosPosition - (f.filled - f.at) - (f.pending != kNoByte ? 1 : 0);
}

void moveTo(HostFile& f, int32_t position) {
    dos::seek(f.handle, position, dos::kFromStart);
    f.filled = f.at = 0;
    f.pending = kNoByte;
}

uint32_t wordResult(ServiceCall& call, int16_t v) {
    call.result().addDecimal(v);
    return static_cast<uint16_t>(v);
}

}  // namespace

uint32_t serveFopen(FopenCall call) {
    char path[ServiceCall::kStringBytes];
    char modeText[kModeBytes];
    call.stringArg<0>(path);
    call.stringArg<1>(modeText, sizeof modeText);
    FileMode mode;
    HostFile* slot = nullptr;
    for (HostFile& f : state.files)
        if (!f.used && slot == nullptr) slot = &f;
    int16_t handle = -1;
    if (slot != nullptr && services::parseFileMode(modeText, mode)) handle = openHandle(call.pointer<0>(), mode);
    if (handle < 0) {
        call.result().add("NULL");
        return 0;
    }
    HostFile& f = *slot;
    f.used = true;
    f.text = mode.text;
    f.readable = mode.read;
    f.eof = false;
    f.handle = static_cast<uint16_t>(handle);
    f.number = ++state.filesOpened;
    f.filled = f.at = 0;
    f.pending = kNoByte;
    const Far object = own(&f);
    call.describePointer(call.result(), object);
    return object.raw();
}

uint32_t serveFclose(FcloseCall call) {
    HostFile& f = call.fileArg<0>();
    dos::close(f.handle);
    f.used = false;
    return wordResult(call, 0);
}

uint32_t serveFseek(FseekCall call) {
    HostFile& f = call.fileArg<0>();
    const int32_t offset = call.longArg<1>();
    const int16_t whence = call.intArg<2>();
    if (!services::isSeekOrigin(whence)) return wordResult(call, -1);
    const int32_t here = logicalPosition(f);
    const auto end = [&f] { return dos::seek(f.handle, 0, dos::kFromEnd); };
    int32_t target = 0;
    if (!services::seekTarget(whence, offset, here, end, target)) {
        moveTo(f, here);
        return wordResult(call, -1);
    }
    moveTo(f, target);
    f.eof = false;
    return wordResult(call, 0);
}

uint32_t serveFgets(FgetsCall call) {
    const Far buffer = call.bufferArg<0>();
    const int16_t size = call.intArg<1>();
    HostFile& f = call.fileArg<2>();
    if (!services::fgetsReadsAtAll(size) || !f.readable) {
        call.result().add("NULL");
        return 0;
    }
    char line[kLineBytes + 1];
    const uint16_t most = services::fgetsMostBytes(size) < kLineBytes ? services::fgetsMostBytes(size) : kLineBytes;
    uint16_t n = 0;
    while (n < most) {
        const int16_t c = readByte(f);
        if (c == kNoByte) break;
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (services::fgetsGivesNull(size, n)) {
        call.result().add("NULL");
        return 0;
    }
    line[n] = 0;
    call.writeTo<0>(buffer, line, static_cast<uint16_t>(n + 1));
    call.result().add("arg1");
    Text& e = call.newEffect();
    e.add("arg1=");
    e.addQuoted(line, n);
    return buffer.raw();
}

uint32_t serveFgetc(FgetcCall call) {
    HostFile& f = call.fileArg<0>();
    const int16_t c = f.readable ? readByte(f) : kNoByte;
    if (c == kNoByte) {
        call.result().add("EOF");
        return kEofWord;
    }
    call.result().addQuotedChar(static_cast<uint8_t>(c));
    return static_cast<uint16_t>(c);
}

uint32_t serveFread(FreadCall call) {
    const Far buffer = call.bufferArg<0>();
    const uint16_t size = call.wordArg<1>();
    const uint16_t count = call.wordArg<2>();
    HostFile& f = call.fileArg<3>();
    uint32_t wanted = static_cast<uint32_t>(size) * count;
    if (wanted > kMostRead) wanted = kMostRead;
    char chunk[kReadChunk];
    uint16_t done = 0;
    Text* shown = nullptr;
    while (f.readable && done < wanted) {
        uint16_t n = 0;
        while (n < kReadChunk && done + n < wanted) {
            const int16_t c = readByte(f);
            if (c == kNoByte) break;
            chunk[n++] = static_cast<char>(c);
        }
        if (n == 0) break;
        call.writeTo<0>(buffer.plus(done), chunk, n);
        if (shown == nullptr) {
            shown = &call.newEffect();
            shown->add("arg1=\"");
        }
        for (uint16_t i = 0; i < n; ++i) shown->addEscaped(static_cast<uint8_t>(chunk[i]), '"');
        done = static_cast<uint16_t>(done + n);
        if (n < kReadChunk && done < wanted) break;
    }
    if (shown != nullptr) shown->add('"');
    const uint16_t items = services::freadItems(size, done);
    call.result().addUnsigned(items);
    return items;
}

uint32_t serveSetvbuf(SetvbufCall call) {
    call.fileArg<0>();
    call.pointerArg<1>();
    const int16_t type = call.intArg<2>();
    call.wordArg<3>();
    return wordResult(call, services::isBufferType(type) ? 0 : -1);
}

uint32_t serveFeof(FeofCall call) {
    const HostFile& f = call.fileArg<0>();
    return wordResult(call, f.eof ? 1 : 0);
}

// Closes what the plug-in left open; how many there were.
uint16_t closeLeftFiles() {
    uint16_t left = 0;
    for (HostFile& f : state.files) {
        if (!f.used) continue;
        dos::close(f.handle);
        f.used = false;
        ++left;
    }
    return left;
}

}  // namespace twdos
