// The FILE services' rules as the DOS C library has them, apart from the
// files: how fopen reads a mode, which seeks fseek takes and where they go,
// which buffer types setvbuf takes, when fgets gives NULL and what fread
// counts. Each host reads and moves its own files.
#pragma once
#include <stdint.h>

namespace services {

// What an fopen mode asks for; text unless it says "b".
struct FileMode {
    bool read = false, write = false, create = false, truncate = false, append = false, text = true;
};

// As the DOS C library parses a mode: r, w or a, then + and one b or t; false
// for any other mode (the empty one too).
inline bool parseFileMode(const char* m, FileMode& mode) {
    mode = FileMode{};
    switch (m[0]) {
        case 'r': mode.read = true; break;
        case 'w': mode.write = mode.create = mode.truncate = true; break;
        case 'a': mode.write = mode.create = mode.append = true; break;
        default: return false;
    }
    bool sawType = false;
    for (const char* c = m + 1; *c != 0; ++c) {
        if (*c == '+') {
            mode.read = mode.write = true;
        } else if ((*c == 'b' || *c == 't') && !sawType) {
            mode.text = *c == 't';
            sawType = true;
        } else {
            return false;
        }
    }
    return true;
}

// fseek's whence.
constexpr int16_t kSeekSet = 0;
constexpr int16_t kSeekCur = 1;
constexpr int16_t kSeekEnd = 2;

constexpr bool isSeekOrigin(int16_t whence) { return whence == kSeekSet || whence == kSeekCur || whence == kSeekEnd; }

// Where fseek from whence (one isSeekOrigin takes) moves a file that stands
// at here: into target, or false for a position before the start of the
// file, which is refused, as DOS's lseek would leave it. end() gives the
// file's length and is asked only for a seek from the end, so that a host
// whose stream drops its buffer on looking for the end does so only then.
template <typename End>
bool seekTarget(int16_t whence, int32_t offset, int32_t here, End end, int32_t& target) {
    const int32_t base = whence == kSeekSet ? 0 : whence == kSeekCur ? here : end();
    if (base + offset < 0) return false;
    target = base + offset;
    return true;
}

// setvbuf's buffer types: _IOFBF 0, _IOLBF 1, _IONBF 2. Both hosts buffer by
// themselves and never write into the plug-in's buffer.
constexpr int16_t kLastBufferType = 2;
constexpr bool isBufferType(int16_t type) { return type >= 0 && type <= kLastBufferType; }

// fgets(buffer, size, file) reads at most size - 1 bytes, to the first LF.
constexpr bool fgetsReadsAtAll(int16_t size) { return size > 0; }
constexpr uint16_t fgetsMostBytes(int16_t size) { return size > 0 ? static_cast<uint16_t>(size - 1) : 0; }
// NULL, the buffer left as it was, when nothing was read at the end of the
// file (where size 1 gives the empty string).
constexpr bool fgetsGivesNull(int16_t size, uint16_t read) { return read == 0 && size > 1; }

// The whole items of size bytes that fread read (size 0: none).
constexpr uint16_t freadItems(uint16_t size, uint32_t bytesRead) {
    return size == 0 ? 0 : static_cast<uint16_t>(bytesRead / size);
}

}  // namespace services
