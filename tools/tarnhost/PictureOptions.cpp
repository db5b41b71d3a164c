#include "tools/tarnhost/PictureOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "toolbase/OutputSet.h"
#include "toolbase/RegularFile.h"
#include "toolbase/TerminalSafe.h"
#include "host/picture/ScreenPicture.h"
#include "tools/tarnhost/ExitCodes.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryTag = "tarnhost";   // PICTURE.tarnhost-XXXXXX while it is written

// Why a picture cannot go to place ("PLACE: why"), or nothing when it can: a
// new file in an existing directory, or an existing regular file we may
// replace. Links, devices, pipes and directories are never replaced.
std::optional<std::string> placeProblem(const fs::path& place) {
    if (place.empty()) return "'': names no file";
    if (place.filename().empty() || place.filename() == "." || place.filename() == "..")
        return place.string() + ": names a directory, not a file";
    const std::string special = notRegularReason(place);
    if (!special.empty()) return special;
    struct stat st {};
    if (::lstat(place.c_str(), &st) == 0) {
        if (::access(place.c_str(), W_OK) != 0) return place.string() + ": is read-only";
    } else if (errno != ENOENT) {
        return place.string() + ": cannot be made (" + std::strerror(errno) + ")";
    }
    const fs::path directory = place.has_parent_path() ? place.parent_path() : fs::path(".");
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0)
        return place.string() + ": cannot be made (" + directory.string() + ": " + std::strerror(errno) + ")";
    if (!S_ISDIR(dir.st_mode)) return place.string() + ": cannot be made (" + directory.string() + " is not a directory)";
    return std::nullopt;
}

// Whether a file can be made beside place at all (a read-only file system, or
// a directory this user may not write, cannot): an empty one written and
// removed again unrenamed.
std::optional<std::string> creationProblem(const fs::path& place) {
    try {
        OutputSet trial{kTemporaryTag};
        trial.add(place, std::string());
    } catch (const std::runtime_error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// The place's directory, links resolved, lies in tree or below it.
bool insideTree(const fs::path& place, const fs::path& tree) {
    std::error_code ec;
    const fs::path root = fs::canonical(tree, ec);
    if (ec) return false;
    const fs::path directory = fs::weakly_canonical(fs::absolute(place, ec).parent_path(), ec);
    if (ec) return false;
    auto d = directory.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++d) {
        if (d == directory.end() || *d != *r) return false;
    }
    return true;
}

// A regular file of tree (links not followed) that is place itself: a hard
// link elsewhere to a file of the tree.
bool hardLinkedIntoTree(const struct stat& place, const fs::path& tree) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(tree, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == place.st_dev &&
            st.st_ino == place.st_ino)
            return true;
    }
    return false;
}

// Why place would replace one of the inputs, or nothing.
std::optional<std::string> inputProblem(const fs::path& place, const PictureInputs& inputs) {
    struct stat st {};
    const bool exists = ::lstat(place.c_str(), &st) == 0;
    std::error_code ec;
    for (const fs::path& input : inputs.files) {
        if (exists && fs::equivalent(place, input, ec))
            return place.string() + ": is " + input.string() + ", which this command reads; a picture never replaces it";
    }
    for (const fs::path& tree : inputs.trees) {
        if (insideTree(place, tree))
            return place.string() + ": lies inside " + tree.string() +
                   ", which this command runs on; a picture never goes into it";
        if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1 && hardLinkedIntoTree(st, tree))
            return place.string() + ": is a hard link to a file of " + tree.string() +
                   ", which this command runs on; a picture never replaces it";
    }
    return std::nullopt;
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
    std::cerr << command_ << ": " << terminalSafe(message) << "\n";
    throw CLI::RuntimeError(kExitBadInput);
}

void PictureOptions::checkPlaces(const PictureInputs& inputs) const {
    for (const auto& [option, place] : {std::pair{"--png", &request_.screen}, std::pair{"--png-session", &request_.session}}) {
        if (!*place) continue;
        std::optional<std::string> problem = placeProblem(**place);
        if (!problem) problem = inputProblem(**place, inputs);
        if (!problem) problem = creationProblem(**place);
        if (problem) fail(std::string(option) + " " + *problem);
    }
    if (request_.screen && request_.session && samePlace(*request_.screen, *request_.session))
        fail("--png and --png-session name the same file, " + *request_.screen);
}

void PictureOptions::write(const RunResult& result) const {
    struct Wanted {
        const char* option;
        const std::optional<std::string>& place;
        std::vector<ScreenRow> rows;
    };
    std::vector<Wanted> wanted;
    if (request_.screen) wanted.push_back({"--png", request_.screen, result.screenCells});
    if (request_.session) {
        if (result.scrolledOffLeftOut > 0) {
            std::cerr << command_ << ": --png-session: the first " << result.scrolledOffLeftOut
                      << " lines that scrolled off are left out; the picture keeps the last " << result.scrolledOff.size()
                      << "\n";
        }
        wanted.push_back({"--png-session", request_.session, ScreenPicture::session(result.scrolledOff, result.screenCells)});
    }
    // Both pictures are written before either is put in place.
    OutputSet files{kTemporaryTag};
    for (const Wanted& w : wanted) {
        const Picture picture = ScreenPicture::draw(w.rows);
        if (!picture.ok()) fail(std::string(w.option) + " " + *w.place + ": " + picture.error);
        try {
            files.add(*w.place, picture.png);
        } catch (const std::runtime_error& e) {
            fail(std::string(w.option) + " " + e.what());
        }
        // The place may have changed since it was checked before the run.
        if (const std::optional<std::string> problem = placeProblem(*w.place)) fail(std::string(w.option) + " " + *problem);
    }
    try {
        files.commit();
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
}

}  // namespace tarn
