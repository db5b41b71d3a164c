/*
 * Keeps a directory of its own under a parent directory and treats it as a DOS drive: the file
 * methods take paths relative to its root and send them through hostPath. The directory and its
 * contents are removed with the object.
 */
#include "tests/support/TempDrive.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarn::test {

namespace fs = std::filesystem;

TempDrive::TempDrive() : TempDrive(fs::temp_directory_path()) {}

TempDrive::TempDrive(const fs::path& parent) {
    // mkdtemp needs the six X at the end and overwrites them in place, so the string holds the
    // real path only after the call.
    std::string pattern = (parent / "tarn-drive-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary drive");
    root_ = pattern;
}

TempDrive::~TempDrive() {
    std::error_code ec;
    // Read-only files keep their directory removable; give write back first.
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

// "BBS\NODE1.RA" becomes BBS/NODE1.RA under the root. The path must not start with a separator,
// because joining an absolute path would drop the root.
fs::path TempDrive::hostPath(const std::string& relative) const {
    std::string unix = relative;
    for (char& c : unix)
        if (c == '\\') c = '/';
    return root_ / unix;
}

void TempDrive::write(const std::string& relative, const std::string& bytes) const {
    const fs::path p = hostPath(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A missing file reads as empty; exists() tells the two apart.
std::string TempDrive::read(const std::string& relative) const {
    std::ifstream in(hostPath(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDrive::exists(const std::string& relative) const { return fs::exists(hostPath(relative)); }

void TempDrive::makeDirectory(const std::string& relative) const { fs::create_directories(hostPath(relative)); }

void TempDrive::setReadOnly(const std::string& relative, bool readOnly) const {
    fs::permissions(hostPath(relative), fs::perms::owner_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

void TempDrive::setModified(const std::string& relative, long long unixSeconds) const {
    // The first value is the access time, the second the modification time.
    utimbuf times{static_cast<time_t>(unixSeconds), static_cast<time_t>(unixSeconds)};
    if (utime(hostPath(relative).c_str(), &times) != 0) throw std::runtime_error("cannot set the time of " + relative);
}

long long localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // tm counts years from 1900 and months from 0: March 1995 is 95 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Lets mktime work out from the local time zone whether daylight saving applies on that date.
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}

}  // namespace tarn::test
