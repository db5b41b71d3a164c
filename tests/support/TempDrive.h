// A temporary directory that stands for drive C: in a test, removed afterwards,
// with helpers to lay out and inspect files by their DOS-style relative path
// ("BBS\\NODE1.RA" is <dir>/BBS/NODE1.RA).
#pragma once
#include <filesystem>
#include <string>

namespace tarn::test {

class TempDrive {
public:
    TempDrive();
    // Under parent rather than the system's temporary directory.
    explicit TempDrive(const std::filesystem::path& parent);
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path hostPath(const std::string& relative) const;
    // Writes bytes as they are (no line-end conversion); makes the directories.
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    void makeDirectory(const std::string& relative) const;
    // Read-only as DOS sees it: the owner write bit cleared (or set again).
    void setReadOnly(const std::string& relative, bool readOnly) const;
    // The file's modification time, in seconds since 1970.
    void setModified(const std::string& relative, long long unixSeconds) const;

private:
    std::filesystem::path root_;
};

// Seconds since 1970 of a local date and time (month 1 to 12), as DOS stamps a
// file written then: for setModified.
long long localTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace tarn::test
