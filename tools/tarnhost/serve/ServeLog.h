// What tarnhost serve says while it runs: one line an event (a caller on a
// node, a session's end, a caller turned away, the start and the stop), each
// with its date and time, on standard output and, with --log FILE, appended to
// that file too. The file is opened with O_APPEND, so that the server and its
// sessions, each writing a whole line at once, never mix their lines; and it is
// opened again on reopen() (SIGHUP), so that a log rotated away is left alone
// and the next lines go to the new file.
#pragma once
#include <ctime>
#include <stdexcept>
#include <string>

namespace tarn {

// The log file cannot be opened (exit code 2 at the start).
class ServeLogRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ServeLog {
public:
    // path empty: standard output only. Throws ServeLogRefused for a file that
    // cannot be opened for appending, a symbolic link or anything but a
    // regular file (never waiting on a FIFO).
    explicit ServeLog(std::string path = {});
    ~ServeLog();
    ServeLog(const ServeLog&) = delete;
    ServeLog& operator=(const ServeLog&) = delete;

    // The file opened again by its name; when that fails the old one is kept
    // and standard error says why.
    void reopen();
    // The line with the time before it, made terminal-safe, in one write to
    // the file and then one to standard output.
    void write(const std::string& line) const;

    const std::string& path() const { return path_; }
    // "2027-01-03T12:53:36+0000", local time.
    static std::string timestamp(std::time_t when);

private:
    static int open(const std::string& path);

    std::string path_;
    int fd_ = -1;
};

}  // namespace tarn
