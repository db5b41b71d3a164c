// Files a tool writes for a sysop: written whole or not at all (twlc's language
// file and index, tarnhost's pictures).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// The files one command writes. Each is written whole to a temporary file beside
// its path first (PATH.TAG-XXXXXX, a fresh name of its own); only when all are
// written does commit() rename them into place, in the order they were added.
// Temporary files not committed are removed, so a failed write changes nothing.
// Failures throw std::runtime_error saying why.
class OutputSet {
public:
    // tag names the tool in the temporary files' names.
    explicit OutputSet(std::string tag) : tag_(std::move(tag)) {}
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    void add(const std::filesystem::path& path, const std::string& bytes);
    void add(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
    // Gives the temporary file of later the last-write time of earlier's, if older.
    void notOlderThan(const std::filesystem::path& later, const std::filesystem::path& earlier);
    // Renames every file into place; stops at the first that fails, which it names.
    void commit();
    // How many files commit() has put in place.
    std::size_t committed() const { return committed_; }

private:
    struct Pending {
        std::filesystem::path path;
        std::filesystem::path temporary;
    };
    void addBytes(const std::filesystem::path& path, const char* data, std::size_t size);
    const Pending& pendingFor(const std::filesystem::path& path) const;
    std::string tag_;
    std::vector<Pending> pending_;
    std::size_t committed_ = 0;
};

}  // namespace tarn
