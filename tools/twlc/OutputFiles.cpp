/*
 * Guards what a command may overwrite, finds the index that belongs to a language file, and reads
 * input files whole. checkOutputs and checkNotAnIndex both compare paths through samePlace, and
 * the second asks indexPathFor for the index's name and findNoCase for the file that really
 * carries it. They look at the disk as it is when called, so they have to run before the outputs
 * are written. readBytes goes through readText, so text and binary input obey the same size limit
 * and regular-file rule.
 */
#include "tools/twlc/OutputFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "toolbase/RegularFile.h"

namespace twlc {

namespace fs = std::filesystem;

namespace {

constexpr int kDosEpochYear = 1980;

// std::tolower is undefined for negative values, so each byte is passed as an unsigned char; names
// with bytes above 0x7F would otherwise be a hazard where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The same file, or the same place for one that does not exist yet.
bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // This sees through links and different spellings of an existing file. It fails when a path
    // does not exist yet, and the comparison of resolved paths below then decides.
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

}  // namespace

void checkOutputs(const std::vector<fs::path>& inputs, const std::vector<fs::path>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const fs::path& out = outputs[i];
        const std::string reason = tarn::notRegularReason(out);
        if (!reason.empty()) throw std::runtime_error(reason + "; twlc replaces only regular files");
        for (const fs::path& in : inputs) {
            if (samePlace(out, in))
                throw std::runtime_error(out.string() + " is the input " + in.string() + "; choose another output");
        }
        // Each output is compared with the earlier ones only, which covers every pair once. With
        // outputs X.TLI and X.TLI, as a build to X.TLI produces, the clash is found at i = 1, j =
        // 0.
        for (std::size_t j = 0; j < i; ++j) {
            if (samePlace(out, outputs[j]))
                throw std::runtime_error(out.string() + " would be written twice (language file and index are " +
                                         "named alike); give the language file another extension than .TLI");
        }
    }
}

void checkNotAnIndex(const fs::path& languageFile, const fs::path& output) {
    // Only an index that exists on disk counts here; if findNoCase finds none, this test passes
    // and the extension test below still applies.
    if (const std::optional<fs::path> index = findNoCase(indexPathFor(languageFile)); index && samePlace(output, *index))
        throw std::runtime_error(output.string() + " is the index of " + languageFile.string() +
                                 ", which the plug-in would read as one; choose another output");
    if (lower(output.extension().string()) != ".tli") return;
    // replace_extension changes the path in place, so it works on a copy and the messages can
    // still name the real output. For out.tli the search is for out.TWL, which also finds OUT.twl.
    fs::path beside = output;
    if (const std::optional<fs::path> language = findNoCase(beside.replace_extension(".TWL")))
        throw std::runtime_error(output.string() + " is the index beside " + language->string() +
                                 ", which the plug-in would read as one; choose another output");
}

fs::path indexPathFor(const fs::path& languageFile) {
    const std::string extension = languageFile.extension().string();
    // A name without an extension gets .TLI, and so does a mixed one such as .Twl. An extension
    // without letters, such as .1, equals its lower-case form and gets .tli.
    const bool lowerCase = !extension.empty() && extension == lower(extension);
    fs::path index = languageFile;
    index.replace_extension(lowerCase ? ".tli" : ".TLI");
    return index;
}

std::optional<fs::path> findNoCase(const fs::path& path) {
    // An exact match wins, so where two names differ only in case the one asked for is returned
    // rather than whichever the directory lists first.
    if (fs::exists(path)) return path;
    // The "." serves only to list the directory. The result is joined to the path's own parent, so
    // a bare file name comes back bare.
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string wanted = lower(path.filename().string());
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty range, and the caller
    // sees "not found" instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (lower(entry.path().filename().string()) == wanted) return path.parent_path() / entry.path().filename();
    return std::nullopt;
}

std::uint32_t dosTimeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error(path.string() + ": cannot be read");
    std::tm parts{};
    const std::time_t seconds = st.st_mtime;
    localtime_r(&seconds, &parts);
    // The packed year has no negative form, so years before 1980 count as 1980.
    const int year = std::max(parts.tm_year + 1900 - kDosEpochYear, 0);
    // The date holds the year from bit 9, the month from bit 5 and the day below. 15 March 2024
    // gives 44 * 512 + 3 * 32 + 15 = 22639.
    const std::uint32_t date = static_cast<std::uint32_t>(year * 512 + (parts.tm_mon + 1) * 32 + parts.tm_mday);
    // Seconds are halved to fit five bits: 13:45:30 and 13:45:31 both give 13 * 2048 + 45 * 32 +
    // 15 = 28079.
    const std::uint32_t time = static_cast<std::uint32_t>(parts.tm_hour * 2048 + parts.tm_min * 32 + parts.tm_sec / 2);
    return (date << 16) | time;
}

std::string readText(const fs::path& path) {
    tarn::FileContents file = tarn::readRegularFile(path, kLargestInput);
    if (file.problem != tarn::FileProblem::None) throw std::runtime_error(file.message);
    // A member of a local is not moved implicitly on return; without std::move the whole file
    // would be copied.
    return std::move(file.bytes);
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace twlc
