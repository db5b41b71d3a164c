#include "tools/twlc/OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "host/core/RegularFile.h"

namespace twlc {

namespace fs = std::filesystem;

namespace {

constexpr int kDosEpochYear = 1980;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string errorText(int error) { return std::strerror(error); }

// The same file, or the same place for one that does not exist yet.
bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

}  // namespace

OutputSet::~OutputSet() {
    for (const Pending& p : pending_) {
        std::error_code ignored;
        fs::remove(p.temporary, ignored);
    }
}

void OutputSet::add(const fs::path& path, const std::string& bytes) { addBytes(path, bytes.data(), bytes.size()); }

void OutputSet::add(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    addBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void OutputSet::addBytes(const fs::path& path, const char* data, std::size_t size) {
    // A fresh name of our own (O_EXCL), so no file or link already there is written through.
    std::string pattern = path.string() + ".twlc-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error(path.string() + ": cannot be written (" + errorText(errno) + ")");
    pending_.push_back(Pending{path, pattern});
    // mkstemp makes the file private; give it the mode a new file gets here.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    std::size_t done = 0;
    int error = 0;
    while (done < size && error == 0) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) error = errno;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw std::runtime_error(path.string() + ": cannot be written (" + errorText(error) + ")");
}

const OutputSet::Pending& OutputSet::pendingFor(const fs::path& path) const {
    for (const Pending& p : pending_)
        if (p.path == path) return p;
    throw std::logic_error(path.string() + " is not one of the outputs");
}

void OutputSet::notOlderThan(const fs::path& later, const fs::path& earlier) {
    const fs::path& laterFile = pendingFor(later).temporary;
    const fs::file_time_type earlierTime = fs::last_write_time(pendingFor(earlier).temporary);
    if (fs::last_write_time(laterFile) < earlierTime) fs::last_write_time(laterFile, earlierTime);
}

void OutputSet::commit() {
    while (!pending_.empty()) {
        const Pending p = pending_.front();
        std::error_code error;
        fs::rename(p.temporary, p.path, error);
        if (error) throw std::runtime_error(p.path.string() + ": cannot be written (" + error.message() + ")");
        pending_.erase(pending_.begin());
        ++committed_;
    }
}

void checkOutputs(const std::vector<fs::path>& inputs, const std::vector<fs::path>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const fs::path& out = outputs[i];
        const std::string reason = tarn::notRegularReason(out);
        if (!reason.empty()) throw std::runtime_error(reason + "; twlc replaces only regular files");
        for (const fs::path& in : inputs) {
            if (samePlace(out, in))
                throw std::runtime_error(out.string() + " is the input " + in.string() + "; choose another output");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (samePlace(out, outputs[j]))
                throw std::runtime_error(out.string() + " would be written twice (language file and index are " +
                                         "named alike); give the language file another extension than .TLI");
        }
    }
}

fs::path indexPathFor(const fs::path& languageFile) {
    const std::string extension = languageFile.extension().string();
    const bool lowerCase = !extension.empty() && extension == lower(extension);
    fs::path index = languageFile;
    index.replace_extension(lowerCase ? ".tli" : ".TLI");
    return index;
}

std::optional<fs::path> findNoCase(const fs::path& path) {
    if (fs::exists(path)) return path;
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string wanted = lower(path.filename().string());
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (lower(entry.path().filename().string()) == wanted) return entry.path();
    return std::nullopt;
}

std::uint32_t dosTimeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error(path.string() + ": cannot be read");
    std::tm parts{};
    const std::time_t seconds = st.st_mtime;
    localtime_r(&seconds, &parts);
    const int year = std::max(parts.tm_year + 1900 - kDosEpochYear, 0);
    const std::uint32_t date = static_cast<std::uint32_t>(year * 512 + (parts.tm_mon + 1) * 32 + parts.tm_mday);
    const std::uint32_t time = static_cast<std::uint32_t>(parts.tm_hour * 2048 + parts.tm_min * 32 + parts.tm_sec / 2);
    return (date << 16) | time;
}

std::string readText(const fs::path& path) {
    tarn::FileContents file = tarn::readRegularFile(path, kLargestInput);
    if (file.problem != tarn::FileProblem::None) throw std::runtime_error(file.message);
    return std::move(file.bytes);
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace twlc
