#include "host/core/dos/HostFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "host/core/dos/NodeMessageGuard.h"
#include "services/TextMode.h"

namespace tarn {

namespace {

constexpr std::uint16_t kFlagRead = 0x0001;    // Borland's _F_READ
constexpr std::uint16_t kFlagWrite = 0x0002;   // _F_WRIT
constexpr std::uint16_t kFlagBinary = 0x0040;  // _F_BIN

}  // namespace

void ReadPass::countHeld() {
    if (held < 0) return;
    const auto byte = static_cast<Bytef>(held);
    check = static_cast<std::uint32_t>(crc32(check, &byte, 1));
    ++handed;
    held = -1;
}

HostFiles::~HostFiles() {
    guard_ = nullptr;   // the guard may be gone already
    reset();
}

void HostFiles::reset() {
    for (auto& [object, file] : files_) {
        if (guard_) guard_->closed(file);
        std::fclose(file.stream);
    }
    files_.clear();
    opened_ = 0;
}

Addr HostFiles::open(GuestMemory& memory, const std::filesystem::path& host, const FileMode& mode) {
    const char* how = mode.append ? (mode.read ? "a+b" : "ab")
                      : mode.truncate ? (mode.read ? "w+b" : "wb")
                      : (mode.write ? "r+b" : "rb");
    std::FILE* stream = std::fopen(host.c_str(), how);
    if (stream == nullptr) return 0;
    const Addr object = memory.allocHost(kFileObjectSize);
    if (object == 0) {
        std::fclose(stream);
        return 0;
    }
    // A plausible FILE: level, flags, fd; nothing reads it but a curious plug-in.
    std::uint8_t fields[kFileObjectSize] = {};
    const std::uint16_t flags = static_cast<std::uint16_t>((mode.read ? kFlagRead : 0) | (mode.write ? kFlagWrite : 0) |
                                                           (mode.text ? 0 : kFlagBinary));
    OpenFile file;
    file.stream = stream;
    file.text = mode.text;
    file.readable = mode.read;
    file.writable = mode.write;
    file.number = ++opened_;
    if (guard_ && mode.read && !mode.write) file.pass = guard_->opened(host, stream);
    fields[2] = static_cast<std::uint8_t>(flags);
    fields[3] = static_cast<std::uint8_t>(flags >> 8);
    fields[4] = static_cast<std::uint8_t>(file.number + 4);   // after the five standard handles
    memory.write(object, fields, sizeof fields);
    files_[object] = file;
    return object;
}

OpenFile* HostFiles::find(Addr file) {
    const auto it = files_.find(file);
    return it == files_.end() ? nullptr : &it->second;
}

bool HostFiles::close(GuestMemory& memory, Addr file) {
    const auto it = files_.find(file);
    if (it == files_.end()) return false;
    if (guard_) guard_->closed(it->second);
    std::fclose(it->second.stream);
    files_.erase(it);
    memory.freeHost(file);
    return true;
}

std::size_t HostFiles::closeAll(GuestMemory& memory) {
    const std::size_t count = files_.size();
    for (auto& [object, file] : files_) {
        if (guard_) guard_->closed(file);
        std::fclose(file.stream);
        memory.freeHost(object);
    }
    files_.clear();
    return count;
}

std::optional<std::uint8_t> HostFiles::readByte(OpenFile& file) {
    // The stream's bytes as the text-mode reading both hosts share takes them;
    // a failed read sets the file's error flag, the end its end flag (not the
    // end found looking past a CR, which is not yet the reader's end).
    struct StreamSource {
        OpenFile& file;
        std::int16_t next(bool lookAhead) {
            // A node message file ends where it ended when first opened.
            if (file.pass) {
                ReadPass& pass = *file.pass;
                pass.countHeld();
                const std::uintmax_t at =
                    pass.inOrder ? pass.handed : static_cast<std::uintmax_t>(std::max(0L, std::ftell(file.stream)));
                if (at >= pass.limit) {
                    if (!lookAhead) file.eof = true;
                    return services::kNoByte;
                }
            }
            const int c = std::fgetc(file.stream);
            if (c != EOF && file.pass) file.pass->held = c;
            if (c != EOF) return static_cast<std::int16_t>(c);
            if (std::ferror(file.stream)) {
                std::clearerr(file.stream);
                file.error = true;
                return services::kReadFailed;
            }
            if (!lookAhead) file.eof = true;
            return services::kNoByte;
        }
        void putBack(std::int16_t c) {
            if (file.pass) file.pass->held = -1;
            std::ungetc(c, file.stream);
        }
    };
    StreamSource source{file};
    const std::int16_t c = services::readTextModeByte(source, file.text);
    if (c < 0) return std::nullopt;
    return static_cast<std::uint8_t>(c);
}

}  // namespace tarn
