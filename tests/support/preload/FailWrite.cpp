// Preloaded into a tool under test (LD_PRELOAD): every write(2) to a file whose
// path contains $TARN_FAIL_WRITE_TO fails with ENOSPC, as on a full disk, so a
// test can make one particular output of a command fail after others were written.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool writesToFailingPath(int fd) {
    const char* pattern = std::getenv("TARN_FAIL_WRITE_TO");
    if (pattern == nullptr || *pattern == 0) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return std::strstr(target, pattern) != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    if (writesToFailingPath(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, data, size);
}
