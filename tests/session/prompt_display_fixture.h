// Prompts and display files on both builds, through the probe's prompt job or
// the product's node message job: a language file made from fixture prompts by
// number, display files in C:\TXT (host directory 3), the caller's flags, screen
// length and keys; and the call log read as the caller's screen operations.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/HostData.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/probe/ProbePromptsCases.h"
#include "tests/session/language_files_fixture.h"
#include "tests/support/BuildComparison.h"

namespace prompttest {

using languagetest::FixtureFile;
using languagetest::FixturePrompt;
using tarn::BbsSetup;
using tarn::KeyPress;
using tarn::test::BothRuns;
using tarn::test::TempDrive;

// The prompt probe job's cases and its report function: probe::PromptProbe.
using namespace ::probe;
constexpr std::uint16_t kDisplayDirectoryOffset = 117;   // host directory 3 in the configuration record

// The caller's terminal flags, as the plug-in reads them.
using host::USER_ANSI;
using host::USER_AVATAR;
using host::USER_AVATAR_PLUS;
using host::USER_PAUSE;

inline std::vector<KeyPress> keysOf(const std::string& keys, std::size_t afterOutputBytes = 0) {
    std::vector<KeyPress> script;
    for (char c : keys) script.push_back({static_cast<std::uint8_t>(c), afterOutputBytes});
    return script;
}

struct PromptBbs {
    std::map<std::size_t, FixturePrompt> prompts;   // by number; the file holds 1 to the largest
    bool languageFile = true;
    std::map<std::string, std::string> displayFiles;   // name in C:\TXT -> bytes
    std::uint16_t userFlags = 0;
    std::uint16_t screenLength = 24;
    std::uint8_t cursorRow = 1;
    std::vector<KeyPress> keys;
    std::string promptList;                   // PROBE_PROMPTS
    std::optional<std::string> file;          // PROBE_FILE
    std::optional<std::string> hotKeys;       // PROBE_HOTKEYS
    std::map<std::string, std::string> more;  // files elsewhere on drive C:
    std::optional<unsigned> failReadAt;       // the n-th read fails as a read error does

    FixtureFile languageFixture() const {
        FixtureFile file;
        const std::size_t count = prompts.empty() ? 0 : prompts.rbegin()->first;
        file.prompts.resize(count);
        for (const auto& [number, prompt] : prompts) file.prompts[number - 1] = prompt;
        return file;
    }

    void prepare(const TempDrive& drive, BbsSetup& setup) const {
        if (languageFile) {
            const FixtureFile language = languageFixture();
            drive.write("LANG\\ENGLISH.TWL", language.bytes());
            drive.write("LANG\\ENGLISH.TLI", language.index());
        }
        drive.makeDirectory("TXT");
        for (const auto& [name, bytes] : displayFiles) drive.write("TXT\\" + name, bytes);
        for (const auto& [name, bytes] : more) drive.write(name, bytes);
        setup.systemDirectory = "C:\\LANG\\";
        setup.languageName = "ENGLISH";
        setup.configDirectories[kDisplayDirectoryOffset] = "C:\\TXT";
        setup.userFlags = userFlags;
        setup.screenLength = screenLength;
        setup.host.cursorRow = cursorRow;
        setup.host.keys = keys;
        if (!promptList.empty()) setup.host.environment["PROBE_PROMPTS"] = promptList;
        if (file) setup.host.environment["PROBE_FILE"] = *file;
        if (hotKeys) setup.host.environment["PROBE_HOTKEYS"] = *hotKeys;
        setup.host.failReadAt = failReadAt;
    }
};

inline BothRuns runPromptProbe(const PromptBbs& bbs, std::int16_t step) {
    return tarn::test::runOnBothBuilds([&bbs](const TempDrive& drive, BbsSetup& setup) { bbs.prepare(drive, setup); },
                                       tarn::PluginPaths::probe(), kProbePrompts, step);
}

// The results the probe reported, in order.
inline std::vector<int> reports(const tarn::RunResult& r) {
    std::vector<int> values;
    for (const tarn::MenuCall& call : r.menuCalls)
        if (call.number == kReportFunction) values.push_back(std::stoi(call.text));
    return values;
}

inline bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// What the caller's screen was told, read from the call log: text as it is,
// colours as {attribute in hex}, other calls that matter as <call>. Host calls
// that only look (file access, string helpers, reads) are left out.
inline std::string screenOps(const std::vector<std::string>& log) {
    std::string out;
    for (const std::string& line : log) {
        if (startsWith(line, "putc_user(")) {
            const std::size_t eq = line.rfind(" = ");
            const std::string value = line.substr(eq + 3);
            // putc_user answers with the character, quoted as the log quotes it.
            if (value.size() == 3 && value[0] == '\'') out += value[1];
            else if (value == "'\\r'") out += '\r';
            else if (value == "'\\n'") out += '\n';
            else if (value == "'\\\\'") out += '\\';
            else if (value == "'\\''") out += '\'';
            else out += "<" + value + ">";
        } else if (startsWith(line, "setcolor_user(")) {
            out += "{" + line.substr(14, line.find(')') - 14) + "}";
        } else if (startsWith(line, "printf_user(") || startsWith(line, "menu_function(") ||
                   startsWith(line, "wait_key_in(") || startsWith(line, "delay(") ||
                   startsWith(line, "gotoxy_user(") || startsWith(line, "clreol_user(")) {
            if (startsWith(line, "menu_function(900,")) continue;
            if (startsWith(line, "menu_function(901,")) {
                out += "<mark>";
                continue;
            }
            out += "<" + line + ">";
        }
    }
    return out;
}

// The display files the run opened, by name.
inline std::vector<std::string> opened(const std::vector<std::string>& log) {
    std::vector<std::string> files;
    for (const std::string& line : log)
        if (startsWith(line, "fopen(\"C:\\\\TXT\\\\")) {
            constexpr std::size_t kPrefix = 16;   // fopen("C:\\TXT\\ as the log quotes it
            files.push_back(line.substr(kPrefix, line.find('"', kPrefix) - kPrefix));
        }
    return files;
}

inline std::size_t count(const std::vector<std::string>& log, const std::string& start) {
    std::size_t n = 0;
    for (const std::string& line : log) n += startsWith(line, start);
    return n;
}

}  // namespace prompttest
