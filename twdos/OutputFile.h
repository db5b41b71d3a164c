// A DOS file handle written through a buffer of our own: the caller's output
// (standard output, so that it can be redirected), the call log, the menu
// function log and the report.
#pragma once
#include <stdint.h>

namespace twdos {

class OutputFile {
public:
    static constexpr uint16_t kBufferBytes = 1024;

    // Global objects start closed: all zero, no constructor runs.
    // Creates (or truncates) the named file; false when DOS cannot.
    bool create(const char* name);
    void attach(uint16_t handle);
    bool isOpen() const { return open_; }
    void write(const char* bytes, uint16_t n);
    void write(const char* s);
    void writeLine(const char* bytes, uint16_t n);   // with CR LF
    void flush();
    void close();

private:
    uint16_t handle_;
    bool open_;
    uint16_t used_;
    char buffer_[kBufferBytes];
};

}  // namespace twdos
