// The language probe job on both builds over a language file laid out by the
// test: where the files go, how old the index is, what the probe is asked, and
// the lines the probe prints for a prompt that was or was not loaded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/probe/ProbeJobs.h"
#include "tests/probe/ProbeLanguageCases.h"
#include "tests/session/language_files_fixture.h"
#include "tests/support/BuildComparison.h"

namespace languagetest {

using tarn::BbsSetup;
using tarn::PluginPaths;
using tarn::test::BothRuns;
using tarn::test::TempDrive;

// What the language probe job does, by its second word: probe::LanguageProbe.
using namespace ::probe;

// The index's last-write time against the language file's, which is written at
// the second after a DOS two-second step begins.
enum class IndexAge {
    SameStep,       // one second earlier, in the same two-second step
    OneStepOlder,   // one second before the language file's step begins
    Newer,
};

struct LanguageBbs {
    std::string language;                // the .TWL bytes
    std::optional<std::string> index;    // the .TLI bytes; none: no index file
    IndexAge age = IndexAge::SameStep;
    std::string prompts;                 // PROBE_PROMPTS
    std::string directory = "C:\\LANG\\";   // host directory 0
    std::string languageName = "ENGLISH";
    bool languageFile = true;            // false: no language file at all
    std::optional<unsigned> failMallocAt;

    static LanguageBbs of(const FixtureFile& file, bool withIndex = true) {
        LanguageBbs bbs;
        bbs.language = file.bytes();
        if (withIndex) bbs.index = file.index();
        return bbs;
    }

    // The language file's place on drive C:, from the directory and the name.
    std::string relativePath(const char* extension) const {
        std::string relative = directory.rfind("C:\\", 0) == 0 ? directory.substr(3) : directory;
        return relative + languageName + extension;
    }

    void prepare(const TempDrive& drive, BbsSetup& setup) const {
        const std::string twl = relativePath(".TWL"), tli = relativePath(".TLI");
        if (languageFile) {
            drive.write(twl, language);
            drive.setModified(twl, kStepStart + 1);
        }
        if (index) {
            drive.write(tli, *index);
            const long long times[] = {kStepStart, kStepStart - 1, kStepStart + 10};
            drive.setModified(tli, times[static_cast<int>(age)]);
        }
        setup.systemDirectory = directory;
        setup.languageName = languageName;
        if (!prompts.empty()) setup.host.environment["PROBE_PROMPTS"] = prompts;
        setup.host.failMallocAt = failMallocAt;
    }
};

inline BothRuns runProbe(const LanguageBbs& bbs, std::int16_t step, std::int16_t number = 0) {
    return tarn::test::runOnBothBuilds([&bbs](const TempDrive& drive, BbsSetup& setup) { bbs.prepare(drive, setup); },
                                       PluginPaths::probe(), kProbeLanguage, step, number);
}

inline tarn::test::BuildRun runProbeOn(tarn::Build build, const LanguageBbs& bbs, std::int16_t step,
                                       std::int16_t number = 0) {
    return tarn::test::runOnBuild(
        build, [&bbs](const TempDrive& drive, BbsSetup& setup) { bbs.prepare(drive, setup); }, PluginPaths::probe(),
        kProbeLanguage, step, number);
}

// A string as the plug-in keeps it: up to its first zero byte.
inline std::string asCString(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// What the probe prints for a prompt it loaded, worked out from the fixture.
inline std::string loadedLine(std::size_t number, const FixturePrompt& p) {
    char head[96];
    std::snprintf(head, sizeof head, "prompt %zu: loaded=1 colour=%x highlight=%x length=%zu", number,
                  static_cast<unsigned>(p.colour), static_cast<unsigned>(p.highlight), p.text.size());
    return std::string(head) + " text=[" + asCString(p.text) + "] hotkeys=[" +
           (p.hotKeys.empty() ? std::string("(none)") : asCString(p.hotKeys)) + "]";
}

// What the probe prints for a prompt it could not load.
inline std::string missingLine(long number) {
    return "prompt " + std::to_string(number) + ": loaded=0 text=[(none)] hotkeys=[(none)]";
}

// The transcript's lines (without their line ends).
inline std::vector<std::string> transcriptLines(const std::string& transcript) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : transcript) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The probe's lines about prompts ("prompt N: ..."), in order.
inline std::vector<std::string> promptLines(const std::string& transcript) {
    std::vector<std::string> found;
    for (const std::string& line : transcriptLines(transcript))
        if (line.rfind("prompt ", 0) == 0) found.push_back(line);
    return found;
}

// The first transcript line that starts so, or "" when none does.
inline std::string lineStarting(const std::string& transcript, const std::string& start) {
    for (const std::string& line : transcriptLines(transcript))
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

// The probe's closing line of a list of loads: the context's status and
// whether the cache failed to make a node (-1 without a cache).
inline std::string summaryLine(const std::string& transcript) {
    for (const std::string& line : transcriptLines(transcript))
        if (line.rfind("status=", 0) == 0 && line.find(" failed=") != std::string::npos) return line;
    return "";
}

inline std::size_t countStarting(const std::vector<std::string>& log, const std::string& start) {
    std::size_t n = 0;
    for (const std::string& line : log) n += line.rfind(start, 0) == 0;
    return n;
}

inline std::size_t countContaining(const std::vector<std::string>& log, const std::string& part) {
    std::size_t n = 0;
    for (const std::string& line : log) n += line.find(part) != std::string::npos;
    return n;
}

// How the call log starts the opening of the example's language file and its index.
inline const char* kOpenLanguage = "fopen(\"C:\\\\LANG\\\\ENGLISH.TWL\"";
inline const char* kOpenIndex = "fopen(\"C:\\\\LANG\\\\ENGLISH.TLI\"";

}  // namespace languagetest
