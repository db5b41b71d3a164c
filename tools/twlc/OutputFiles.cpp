#include "tools/twlc/OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace twlc {

namespace fs = std::filesystem;

namespace {

constexpr int kDosEpochYear = 1980;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

template <typename Bytes>
void writeBytesWhole(const fs::path& path, const Bytes& bytes) {
    fs::path temporary = path;
    temporary += ".twlc-" + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error(path.string() + ": cannot be written");
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error(path.string() + ": cannot be written (" + error.message() + ")");
    }
}

}  // namespace

void writeWhole(const fs::path& path, const std::string& bytes) { writeBytesWhole(path, bytes); }
void writeWhole(const fs::path& path, const std::vector<std::uint8_t>& bytes) { writeBytesWhole(path, bytes); }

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

void notOlderThan(const fs::path& later, const fs::path& earlier) {
    const fs::file_time_type earlierTime = fs::last_write_time(earlier);
    if (fs::last_write_time(later) < earlierTime) fs::last_write_time(later, earlierTime);
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot be read");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace twlc
