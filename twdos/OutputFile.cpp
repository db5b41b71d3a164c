/*
 * Gathers output in a 1024-byte buffer and passes it to DOS when the buffer is full, on flush and
 * on close. create or attach must supply a handle first; until then writes are dropped.
 */
#include "twdos/OutputFile.h"

#include "twdos/Dos.h"
#include "twdos/Text.h"

namespace twdos {

bool OutputFile::create(const char* name) {
    const int16_t handle = dos::create(own(name));
    open_ = handle >= 0;
    handle_ = static_cast<uint16_t>(handle);
    used_ = 0;
    return open_;
}

void OutputFile::attach(uint16_t handle) {
    handle_ = handle;
    open_ = true;
    used_ = 0;
}

void OutputFile::write(const char* bytes, uint16_t n) {
    if (!isOpen()) return;
    for (uint16_t i = 0; i < n; ++i) {
        if (used_ == kBufferBytes) flush();
        buffer_[used_++] = bytes[i];
    }
}

void OutputFile::write(const char* s) { write(s, stringLength(s)); }

void OutputFile::writeLine(const char* bytes, uint16_t n) {
    write(bytes, n);
    write("\r\n", 2);
}

void OutputFile::flush() {
    if (open_ && used_ != 0) dos::write(handle_, own(buffer_), used_);
    used_ = 0;
}

void OutputFile::close() {
    flush();
    // Standard output, which attach was given, is flushed but stays open in DOS.
    if (open_ && handle_ > dos::kStandardOutput) dos::close(handle_);
    open_ = false;
}

}  // namespace twdos
