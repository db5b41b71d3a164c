// FILE services: fopen, fseek, fgets, fgetc, fread, setvbuf, feof, fclose. A failed
// read is an error, never the end of the file.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/core/handlers/ServiceCall.h"
#include "services/FileRules.h"

namespace tarn {

namespace {

constexpr std::uint64_t kEofWord = 0xFFFF;   // EOF (-1) as the host's int
// size * count can ask for up to 4 GiB; the file decides how much comes.
constexpr std::size_t kReserveAtMost = 0xFFFF;

std::uint64_t wordResult(ServiceCall& call, std::int16_t v) {
    call.result().number(v);
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v));
}

// Counts a read service call and starts it with the file's error flag clear; true
// when this is the read that the setup fails, which then reads nothing and
// leaves the file as a DOS read error does (error flag set, end flag as it was).
bool startRead(ServiceCall& call, OpenFile& file) {
    CoreState& s = call.state;
    ++s.readCalls;
    file.error = false;
    if (!(s.setup.failReadAt && *s.setup.failReadAt == s.readCalls)) return false;
    file.error = true;
    return true;
}

// The end of a read that failed, in the call log.
void noteReadError(ServiceCall& call, const OpenFile& file) {
    if (file.error) call.effect().text("read error");
}

}  // namespace

std::uint64_t handleFopen(FopenCall call) {
    const std::string path = call.stringArg<0>();
    const std::string modeText = call.stringArg<1>();
    CoreState& s = call.state;
    ++s.fopenCalls;
    if (s.fopenPaths.size() < CoreState::kRecordedCalls) s.fopenPaths.push_back(path);
    else ++s.fopenPathsLeftOut;
    FileMode parsed;
    const FileMode* mode = services::parseFileMode(modeText.c_str(), parsed) ? &parsed : nullptr;
    Addr file = 0;
    if (mode && !(s.setup.failOpenAt && *s.setup.failOpenAt == s.fopenCalls)) {
        const auto found = mode->create ? s.fileSystem.findForCreate(path) : s.fileSystem.find(path);
        const bool usable = found.error == kDosOk && !found.isDirectory &&
                            !(mode->write && (s.fileSystem.attributes(found.host) & kDosReadOnly));
        if (usable) file = s.openFiles.open(call.memory, found.host, *mode);
        s.noteLookup(path, mode->create ? file != 0 : found.error == kDosOk && !found.isDirectory, file != 0);
    }
    call.describePointer(call.result(), file);
    return file;
}

std::uint64_t handleFclose(FcloseCall call) {
    Addr object = 0;
    call.fileArg<0>(&object);
    call.state.openFiles.close(call.memory, object);
    return wordResult(call, 0);
}

std::uint64_t handleFseek(FseekCall call) {
    OpenFile& file = call.fileArg<0>();
    const std::int32_t offset = call.longArg<1>();
    const std::int16_t whence = call.intArg<2>();
    if (!services::isSeekOrigin(whence)) return wordResult(call, -1);
    // A node message file read out of order is no longer one shown from its start.
    if (file.pass) {
        file.pass->countHeld();
        file.pass->inOrder = false;
    }
    // Moving the stream to its end drops its buffer: a scan that skips from
    // record to record would read the file anew each time if every seek did.
    const long here = std::ftell(file.stream);
    const auto end = [&file] {
        std::fseek(file.stream, 0, SEEK_END);
        return static_cast<std::int32_t>(std::ftell(file.stream));
    };
    std::int32_t target = 0;
    if (!services::seekTarget(whence, offset, static_cast<std::int32_t>(here), end, target)) {
        std::fseek(file.stream, here, SEEK_SET);
        return wordResult(call, -1);
    }
    std::fseek(file.stream, target, SEEK_SET);
    file.eof = false;
    return wordResult(call, 0);
}

std::uint64_t handleFgets(FgetsCall call) {
    const Addr buffer = call.bufferArg<0>();
    const std::int16_t size = call.intArg<1>();
    OpenFile& file = call.fileArg<2>();
    const bool injected = startRead(call, file);
    if (!services::fgetsReadsAtAll(size) || !file.readable || injected) {
        call.result().text("NULL");
        noteReadError(call, file);
        return 0;
    }
    std::string line;
    while (line.size() < services::fgetsMostBytes(size)) {
        const auto c = HostFiles::readByte(file);
        if (!c) break;
        line += static_cast<char>(*c);
        if (*c == '\n') break;
    }
    // After a read error too: NULL, and the buffer left as it was (the C
    // library leaves it undefined).
    if (services::fgetsGivesNull(size, static_cast<std::uint16_t>(line.size())) || file.error) {
        call.result().text("NULL");
        noteReadError(call, file);
        return 0;
    }
    call.writeTo<0>(buffer, line.c_str(), line.size() + 1);
    call.result().text("arg1");
    call.effect().text("arg1=").quoted(line);
    return buffer;
}

std::uint64_t handleFgetc(FgetcCall call) {
    OpenFile& file = call.fileArg<0>();
    const bool injected = startRead(call, file);
    const auto c = file.readable && !injected ? HostFiles::readByte(file) : std::nullopt;
    if (!c) {
        call.result().text("EOF");
        noteReadError(call, file);
        return kEofWord;
    }
    call.result().character(*c);
    return *c;
}

std::uint64_t handleFread(FreadCall call) {
    const Addr buffer = call.bufferArg<0>();
    const std::uint16_t size = call.wordArg<1>();
    const std::uint16_t count = call.wordArg<2>();
    OpenFile& file = call.fileArg<3>();
    const bool injected = startRead(call, file);
    const std::size_t wanted = static_cast<std::size_t>(size) * count;
    std::vector<char> bytes;
    bytes.reserve(std::min(wanted, kReserveAtMost));
    // The whole items read before an error count, as in the C library.
    while (file.readable && !injected && bytes.size() < wanted) {
        const auto c = HostFiles::readByte(file);
        if (!c) break;
        bytes.push_back(static_cast<char>(*c));
    }
    if (!bytes.empty()) call.writeTo<0>(buffer, bytes.data(), bytes.size());
    const std::uint16_t items = services::freadItems(size, static_cast<std::uint32_t>(bytes.size()));
    call.result().number(items);
    if (!bytes.empty()) call.effect().text("arg1=").quoted(std::string_view(bytes.data(), bytes.size()));
    noteReadError(call, file);
    return items;
}

std::uint64_t handleSetvbuf(SetvbufCall call) {
    call.fileArg<0>();
    call.pointerArg<1>();
    const std::int16_t type = call.intArg<2>();
    call.wordArg<3>();
    return wordResult(call, services::isBufferType(type) ? 0 : -1);
}

std::uint64_t handleFeof(FeofCall call) {
    const OpenFile& file = call.fileArg<0>();
    return wordResult(call, file.eof ? 1 : 0);
}

}  // namespace tarn
