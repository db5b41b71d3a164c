#include "tools/tarnhost/PictureOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "host/picture/ScreenPicture.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kNewFileMode = 0666;   // less the umask, as any new file gets
constexpr const char* kTemporaryName = ".tarnhost-picture-XXXXXX";   // short, whatever the picture's name

std::string systemError(int error) { return std::strerror(error); }

fs::path directoryOf(const fs::path& place) { return place.has_parent_path() ? place.parent_path() : fs::path("."); }

// Why a picture cannot go to place, or nothing when it can: a new file in a
// directory we may write, or an existing regular file we may replace. Links,
// devices, pipes and directories are never replaced.
std::optional<std::string> placeProblem(const fs::path& place) {
    if (place.empty()) return "names no file";
    if (place.filename().empty() || place.filename() == "." || place.filename() == "..")
        return "names a directory, not a file";
    struct stat st {};
    if (::lstat(place.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "is a directory";
        if (S_ISLNK(st.st_mode)) return "is a symbolic link; name the file itself";
        if (!S_ISREG(st.st_mode)) return "is not a regular file (a device, a pipe or a socket)";
        if (::access(place.c_str(), W_OK) != 0) return "is read-only";
    } else if (errno != ENOENT) {
        return "cannot be made: " + systemError(errno);
    }
    const fs::path directory = directoryOf(place);
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0) return "cannot be made: " + directory.string() + ": " + systemError(errno);
    if (!S_ISDIR(dir.st_mode)) return "cannot be made: " + directory.string() + " is not a directory";
    return std::nullopt;
}

// A new temporary file beside place, open for writing; its name goes to temporary.
int makeTemporary(const fs::path& place, std::string& temporary) {
    temporary = (directoryOf(place) / kTemporaryName).string();
    return ::mkstemp(temporary.data());
}

// Whether a file can be made beside place at all (a read-only file system, or
// a directory this user may not write, cannot): a temporary file made and removed.
std::optional<std::string> creationProblem(const fs::path& place) {
    std::string temporary;
    const int fd = makeTemporary(place, temporary);
    if (fd < 0) return "cannot be made: " + systemError(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::nullopt;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the bytes to a new temporary file beside place and renames it onto
// place; on failure the temporary file is removed and the result says why.
std::optional<std::string> writeWhole(const fs::path& place, const std::vector<std::uint8_t>& bytes) {
    std::string temporary;
    const int fd = makeTemporary(place, temporary);
    if (fd < 0) return "cannot be made: " + systemError(errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::optional<std::string> problem;
    if (::fchmod(fd, kNewFileMode & ~mask) != 0 || !writeAll(fd, bytes)) problem = "cannot be written: " + systemError(errno);
    if (::close(fd) != 0 && !problem) problem = "cannot be written: " + systemError(errno);
    // The place may have changed since it was checked before the run.
    if (!problem) problem = placeProblem(place);
    if (!problem && ::rename(temporary.c_str(), place.c_str()) != 0) problem = "cannot be written: " + systemError(errno);
    if (problem) ::unlink(temporary.c_str());
    return problem;
}

bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

}  // namespace

void PictureOptions::addTo(CLI::App& subcommand) {
    subcommand.add_option("--png", request_.screen,
                          "write a PNG picture of the caller's final 80x25 screen (code page 437 font, PC colours)");
    subcommand.add_option("--png-session", request_.session,
                          "write a PNG picture of everything the caller received, lines scrolled off the top included");
}

void PictureOptions::fail(const std::string& message) const {
    std::cerr << command_ << ": " << message << "\n";
    throw CLI::RuntimeError(kBadPicturePath);
}

void PictureOptions::checkPlaces() const {
    for (const auto& [option, place] : {std::pair{"--png", &request_.screen}, std::pair{"--png-session", &request_.session}}) {
        if (!*place) continue;
        const std::string& name = **place;
        std::optional<std::string> problem = placeProblem(name);
        if (!problem) problem = creationProblem(name);
        if (problem) fail(std::string(option) + " '" + name + "': " + *problem);
    }
    if (request_.screen && request_.session && samePlace(*request_.screen, *request_.session))
        fail("--png and --png-session name the same file, " + *request_.screen);
}

void PictureOptions::write(const RunResult& result) const {
    const auto writePicture = [this](const char* option, const std::string& place, const std::vector<ScreenRow>& rows) {
        const Picture picture = ScreenPicture::render(rows);
        if (!picture.ok()) fail(std::string(option) + " '" + place + "': " + picture.error);
        if (const std::optional<std::string> problem = writeWhole(place, picture.png))
            fail(std::string(option) + " '" + place + "': " + *problem);
    };
    if (request_.screen) writePicture("--png", *request_.screen, result.screenCells);
    if (request_.session) {
        if (result.scrolledOffLeftOut > 0) {
            std::cerr << command_ << ": --png-session: the first " << result.scrolledOffLeftOut
                      << " lines that scrolled off are left out; the picture keeps the last " << result.scrolledOff.size()
                      << "\n";
        }
        writePicture("--png-session", *request_.session, ScreenPicture::session(result.scrolledOff, result.screenCells));
    }
}

}  // namespace tarn
