// Language files for the language tests, written byte by byte here rather than
// by twlc, so that the plug-in and twlc are each checked against an independent
// writer of the format. Also runs the built twlc.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace languagetest {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 813;
constexpr std::size_t kRecordsStart = 815;

struct FixturePrompt {
    std::string text;
    std::string hotKeys;
    std::uint8_t colour = 0x07;
    std::uint8_t highlight = 0x0F;
    std::uint16_t reserved = 0;
};

inline void putWord(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
inline void putLong(std::string& out, std::uint32_t v) {
    putWord(out, static_cast<std::uint16_t>(v & 0xFFFF));
    putWord(out, static_cast<std::uint16_t>(v >> 16));
}

// A language file: the header bytes, the prompt count, the prompts and the
// order in which their records stand in the file (prompt numbers from 1).
struct FixtureFile {
    std::string header;                   // up to 813 bytes; zero-padded
    std::optional<std::uint16_t> count;   // the prompt count; default: the number of prompts
    std::vector<FixturePrompt> prompts;   // prompt N at N - 1
    std::vector<std::size_t> fileOrder;   // prompt numbers in file order; default 1, 2, ...
    std::string trailing;                 // bytes after the last record

    std::vector<std::size_t> order() const {
        if (!fileOrder.empty()) return fileOrder;
        std::vector<std::size_t> o(prompts.size());
        std::iota(o.begin(), o.end(), 1);
        return o;
    }

    // The language file and, per prompt number, the offset of its record.
    std::pair<std::string, std::vector<std::uint32_t>> build() const {
        std::string out = header.substr(0, kHeaderBytes);
        out.resize(kHeaderBytes, '\0');
        putWord(out, count.value_or(static_cast<std::uint16_t>(prompts.size())));
        std::vector<std::uint32_t> offsets(prompts.size(), 0);
        for (std::size_t number : order()) {
            const FixturePrompt& p = prompts.at(number - 1);
            offsets[number - 1] = static_cast<std::uint32_t>(out.size());
            putWord(out, static_cast<std::uint16_t>(p.text.size()));
            putWord(out, static_cast<std::uint16_t>(p.hotKeys.size()));
            out += static_cast<char>(p.colour);
            out += static_cast<char>(p.highlight);
            putWord(out, p.reserved);
            out += p.text;
            out += p.hotKeys;
        }
        out += trailing;
        return {out, offsets};
    }
    std::string bytes() const { return build().first; }
    std::string index() const {
        std::string out;
        for (std::uint32_t offset : build().second) putLong(out, offset);
        return out;
    }
};

// Prompts of random lengths (some empty), some with hot-keys, in printable
// ASCII and the code page's upper half; the same for the same seed.
inline std::vector<FixturePrompt> generatedPrompts(std::size_t n, std::uint32_t seed, std::size_t longest = 200) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto character = [&]() {
        return static_cast<char>(pick(0, 4) == 0 ? pick(0x80, 0xFE) : pick(0x20, 0x7E));
    };
    std::vector<FixturePrompt> prompts(n);
    for (FixturePrompt& p : prompts) {
        const int length = pick(0, 6) == 0 ? 0 : pick(1, static_cast<int>(longest));
        for (int i = 0; i < length; ++i) p.text += character();
        if (pick(0, 3) == 0) {
            const int keys = pick(1, 5);
            for (int i = 0; i < keys; ++i) p.hotKeys += static_cast<char>(pick('A', 'Z'));
        }
        p.colour = static_cast<std::uint8_t>(pick(0, 255));
        p.highlight = static_cast<std::uint8_t>(pick(0, 255));
        p.reserved = static_cast<std::uint16_t>(pick(0, 3) == 0 ? pick(0, 0xFFFF) : 0);
    }
    return prompts;
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An even second (a DOS time step starts there) in the recent past.
constexpr std::time_t kStepStart = 1700000000;

inline void setModified(const fs::path& path, std::time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A fresh directory under the system's temporary directory.
inline fs::path freshDirectory(const std::string& name) {
    static int serial = 0;
    fs::path dir = fs::temp_directory_path() /
                   ("tw-language-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The twlc the build made: beside the test binary's folder, in tools/twlc.
inline fs::path twlcPath() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "twlc" / "twlc";
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline ToolRun runTwlc(const std::vector<std::string>& args, const fs::path& workDir) {
    std::string command = shellQuote(twlcPath().string());
    for (const std::string& a : args) command += " " + shellQuote(a);
    const fs::path out = workDir / ".twlc-stdout", err = workDir / ".twlc-stderr";
    command += " >" + shellQuote(out.string()) + " 2>" + shellQuote(err.string());
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

}  // namespace languagetest
