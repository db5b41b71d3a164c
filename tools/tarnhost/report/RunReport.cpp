#include "tools/tarnhost/report/RunReport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>

#include "host/core/CallLog.h"
#include "host/core/dos/DosFileSystem.h"
#include "toolbase/Counted.h"
#include "toolbase/LanguageFileKind.h"
#include "tools/tarnhost/BbsSettings.h"
#include "tools/twlc/LanguageCheck.h"

namespace tarn {

namespace {

constexpr const char* kVariants[] = {".AVP", ".AVT", ".ANS", ".ASC"};
constexpr std::string_view kLanguageExtension = ".TWL";
constexpr std::string_view kIndexExtension = ".TLI";
constexpr char kBackslash = '\\';

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A DOS path's directory part (with no trailing backslash), name and extension.
std::string directoryOf(const std::string& dosPath) {
    const std::size_t slash = dosPath.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : dosPath.substr(0, slash);
}
std::string nameOf(const std::string& dosPath) {
    const std::size_t slash = dosPath.find_last_of("\\/");
    return slash == std::string::npos ? dosPath : dosPath.substr(slash + 1);
}
std::string extensionOf(const std::string& dosPath) {
    const std::string name = nameOf(dosPath);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : upper(name.substr(dot));
}
std::string withoutExtension(const std::string& dosPath) {
    const std::string extension = extensionOf(dosPath);
    return dosPath.substr(0, dosPath.size() - extension.size());
}

// The DOS date and time of a file as one number, later being larger.
std::optional<std::uint32_t> dosStampOf(const DosFileSystem& drive, const std::string& dosPath) {
    const DosFileSystem::Lookup found = drive.find(dosPath);
    if (found.error != kDosOk || found.isDirectory) return std::nullopt;
    const DosEntry entry = drive.entryOf(found.host);
    return static_cast<std::uint32_t>(entry.date) << 16 | entry.time;
}

// The language files a directory holds, for a caller whose own is not there.
std::string languageFilesIn(const DosFileSystem& drive, const std::string& directory) {
    const DosFileSystem::Search search = drive.splitSearch(directory + "\\*.TWL");
    if (search.error != kDosOk) return "";
    std::string names;
    for (const DosEntry& entry : drive.list(search.directory, search.isRoot)) {
        if ((entry.attributes & kDosDirectory) != 0 || !DosName::matches(search.pattern, entry.name)) continue;
        names += (names.empty() ? "" : ", ") + DosName::display(entry.name);
    }
    return names;
}

// Why the file the plug-in opened as its language file is none, or nothing.
std::optional<std::string> notALanguageFileOnDrive(const DosFileSystem& drive, const std::string& dosPath) {
    const DosFileSystem::Lookup found = drive.find(dosPath);
    if (found.error != kDosOk || found.isDirectory) return std::nullopt;
    std::ifstream in(found.host, std::ios::binary);
    std::string first(kLanguageFileSniffLength, '\0');
    in.read(first.data(), static_cast<std::streamsize>(first.size()));
    first.resize(static_cast<std::size_t>(in.gcount()));
    if (std::optional<std::string> why = notALanguageFile(first, nameOf(dosPath))) return why;
    if (first.size() < kLanguageFileHeaderLength)
        return std::to_string(first.size()) + " bytes, shorter than a language file's header of " +
               std::to_string(kLanguageFileHeaderLength);
    return std::nullopt;
}

// The plug-in's prompts the language file lacks or has empty.
std::vector<std::string> missingOnDrive(const DosFileSystem& drive, const std::string& dosPath) {
    const DosFileSystem::Lookup found = drive.find(dosPath);
    if (found.error != kDosOk || found.isDirectory) return {};
    try {
        return twlc::missingPluginPrompts(found.host);
    } catch (const std::exception&) {
        return {};   // too large to look into: the run itself says what it found
    }
}

void languageLine(const DosFileSystem& drive, const RunFacts& facts, std::vector<std::string>& out) {
    const auto language = std::find_if(facts.lookups.begin(), facts.lookups.end(),
                                       [](const FileLookup& l) { return extensionOf(l.dosPath) == kLanguageExtension; });
    if (language == facts.lookups.end()) return;
    const std::string& path = language->dosPath;
    std::string line = "language file " + path + ": ";
    const std::optional<std::string> notOne = language->opened ? notALanguageFileOnDrive(drive, path) : std::nullopt;
    if (notOne) {
        line += "there, but " + *notOne + ", so no prompt was shown";
    } else if (const std::vector<std::string> missing = language->opened ? missingOnDrive(drive, path)
                                                                          : std::vector<std::string>{};
               !missing.empty()) {
        line += "there, but it lacks the plug-in's prompt" + std::string(missing.size() == 1 ? " " : "s ");
        for (std::size_t i = 0; i < missing.size(); ++i)
            line += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        line += ", so nothing is shown there (twlc check names what is wrong)";
    } else if (language->opened) {
        const std::string index = withoutExtension(path) + std::string(kIndexExtension);
        const std::optional<std::uint32_t> indexStamp = dosStampOf(drive, index);
        const std::optional<std::uint32_t> languageStamp = dosStampOf(drive, path);
        if (!indexStamp)
            line += "used, read from the front (no index " + nameOf(index) + " beside it)";
        else if (languageStamp && *indexStamp < *languageStamp)
            line += "used, read from the front (" + nameOf(index) + " is older, so it is not trusted; twlc index rebuilds it)";
        else
            line += "used, its prompts found through " + nameOf(index);
    } else if (language->found) {
        line += "there, but it could not be opened, so no prompt was shown";
    } else if (const std::optional<std::string> why = NodeMessageWatch::missingDirectory(drive, directoryOf(path))) {
        line += "not there (" + *why + "), so no prompt was shown";
    } else {
        const std::string others = languageFilesIn(drive, directoryOf(path));
        line += "not there, so no prompt was shown (" +
                (others.empty() ? "the directory holds no language file" : "the directory holds " + others) + ")";
    }
    out.push_back(line);
}

// Host directory 3 is where display files are looked for; one the settings
// leave unset makes the plug-in look for the bare name.
constexpr int kDisplayDirectory = 3;

void displayLines(const BbsSetup& setup, const DosFileSystem& drive, const RunFacts& facts, std::vector<std::string>& out) {
    const bool displayDirectorySet =
        setup.configDirectories.count(static_cast<std::uint16_t>(BbsSettings::configOffsetOf(kDisplayDirectory))) > 0;
    struct Display {
        std::string base;
        std::vector<std::string> tried;
        std::string shown;
        std::string unopened;   // a variant there that did not open
    };
    std::vector<Display> displays;
    std::map<std::string, std::size_t> at;
    for (const FileLookup& l : facts.lookups) {
        const std::string extension = extensionOf(l.dosPath);
        if (std::none_of(std::begin(kVariants), std::end(kVariants), [&](const char* v) { return extension == v; }))
            continue;
        const std::string base = withoutExtension(l.dosPath);
        auto [it, added] = at.emplace(upper(base), displays.size());
        if (added) displays.push_back({base, {}, {}, {}});
        Display& d = displays[it->second];
        d.tried.push_back(extension);
        if (l.opened && d.shown.empty()) d.shown = extension;
        if (l.found && !l.opened && d.unopened.empty()) d.unopened = extension;
    }
    for (const Display& d : displays) {
        std::string line = "display file " + d.base + ": ";
        if (!d.shown.empty()) {
            line += d.shown + " shown";
        } else if (!d.unopened.empty()) {
            line += d.unopened + " there, but it could not be opened";
        } else {
            std::string tried;
            for (const std::string& e : d.tried) tried += (tried.empty() ? "" : "/") + e;
            line += "none of " + tried + " there";
            if (directoryOf(d.base).empty() && !displayDirectorySet)
                line += " (host directory 3, the display files' directory, is not set: give it in tarnhost.toml's "
                        "[directories], such as 3 = 'C:\\TXT')";
            else if (const std::optional<std::string> why = NodeMessageWatch::missingDirectory(drive, directoryOf(d.base))) line += " (" + *why + ")";
        }
        out.push_back(line);
    }
}

// One C string of the call log, from its opening quote; nothing when malformed.
std::optional<std::string> unquote(const std::string& text, std::size_t& at) {
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (c != kBackslash) {
            out += c;
            continue;
        }
        if (++at >= text.size()) return std::nullopt;
        switch (text[at]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (at + 2 >= text.size()) return std::nullopt;
                out += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
                at += 2;
                break;
            }
            default: out += text[at]; break;
        }
    }
    return std::nullopt;
}

void noteLookup(RunFacts& facts, std::map<std::string, std::size_t>& at, const std::string& path, bool found, bool opened) {
    auto [it, added] = at.emplace(upper(path), facts.lookups.size());
    if (added) facts.lookups.push_back({path, false, false});
    FileLookup& l = facts.lookups[it->second];
    l.found = l.found || found;
    l.opened = l.opened || opened;
}

}  // namespace

RunFacts RunReport::fromRun(const RunResult& result, const std::vector<std::uint16_t>& keyboardBefore) {
    RunFacts facts;
    facts.lookups = result.fileLookups;
    facts.lookupsLeftOut = result.fileLookupsLeftOut;
    for (const MenuCall& call : result.menuCalls) facts.menuCalls.emplace_back(call.number, CallLog::quote(call.text));
    facts.menuCallsLeftOut = result.menuCallsLeftOut;
    facts.keysNeverRead = result.keysNeverRead;
    facts.keyboardBefore = keyboardBefore;
    facts.keyboardAfter = result.keyboardBuffer;
    // Not the files opened: the report has always told a file that arrived
    // during the run without them.
    facts.files.fates = result.nodeMessageFates;
    return facts;
}

PluginFileFacts RunReport::fileFacts(const RunResult& result) {
    PluginFileFacts files;
    files.opened = result.fopenPaths;
    files.fates = result.nodeMessageFates;
    return files;
}

RunFacts RunReport::fromDosLogs(const std::vector<std::string>& callLog, const std::vector<std::string>& menuLog,
                                const BbsSetup& setup, const std::vector<std::uint16_t>& keyboardAfter, bool delivered) {
    RunFacts facts;
    std::map<std::string, std::size_t> at;
    for (const std::string& line : callLog) {
        const bool isOpen = line.rfind("fopen(", 0) == 0;
        const bool isAccess = line.rfind("access(", 0) == 0;
        const bool isUnlink = line.rfind("unlink(", 0) == 0;
        if (isUnlink) {
            std::size_t position = line.find('(') + 1;
            const std::optional<std::string> path = unquote(line, position);
            const std::size_t result = line.rfind(") = ");
            if (path && result != std::string::npos && line.substr(result + 4) == "0") facts.files.deleted.push_back(*path);
            continue;
        }
        if (!isOpen && !isAccess) continue;
        std::size_t position = line.find('(') + 1;
        const std::optional<std::string> path = unquote(line, position);
        const std::size_t result = line.rfind(") = ");
        if (!path || result == std::string::npos) continue;
        const std::string value = line.substr(result + 4);
        const bool success = isOpen ? value.rfind("FILE#", 0) == 0 : value == "0";
        noteLookup(facts, at, *path, success, isOpen && success);
    }
    for (const std::string& line : menuLog) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        facts.menuCalls.emplace_back(static_cast<std::int16_t>(std::stoi(line.substr(0, space))), line.substr(space + 1));
    }
    // The keys went into the BIOS buffer after those already there; what is
    // left of them is still at its front, before the Enter the plug-in pushes.
    std::vector<std::uint16_t> before = setup.host.keyboardBuffer;
    for (const KeyPress& k : setup.host.keys) before.push_back(k.code);
    const std::size_t unread = keyboardAfter.size() - (delivered && !keyboardAfter.empty() ? 1 : 0);
    if (unread <= before.size() && std::equal(keyboardAfter.begin(), keyboardAfter.begin() + static_cast<long>(unread),
                                              before.end() - static_cast<long>(unread))) {
        const std::size_t typedUnread = std::min(unread, setup.host.keys.size());
        facts.keysNeverRead.assign(before.end() - static_cast<long>(typedUnread), before.end());
    }
    facts.keyboardBefore = setup.host.keyboardBuffer;
    facts.keyboardAfter = keyboardAfter;
    facts.files.deletionsKnown = !callLog.empty();
    return facts;
}

std::vector<std::string> RunReport::lines(const BbsSetup& setup, const NodeMessageWatch& watch, const RunFacts& facts) {
    std::vector<std::string> out = watch.afterRun(facts.files);
    for (std::string& line : findings(setup, facts)) out.push_back(std::move(line));
    if (!facts.keysNeverRead.empty())
        out.push_back("caller's keys never read: " + NodeMessageWatch::describeKeys(facts.keysNeverRead));
    std::string keyboard = "keyboard buffer: " + NodeMessageWatch::describeKeys(facts.keyboardAfter);
    if (!facts.keyboardBefore.empty())
        keyboard += " (before the run: " + NodeMessageWatch::describeKeys(facts.keyboardBefore) + ")";
    out.push_back(keyboard);
    return out;
}

std::vector<std::string> RunReport::findings(const BbsSetup& setup, const RunFacts& facts) {
    std::vector<std::string> out;
    const DosFileSystem drive(setup.host.driveC);
    languageLine(drive, facts, out);
    displayLines(setup, drive, facts, out);
    if (facts.lookupsLeftOut > 0)
        out.push_back("(" + std::to_string(facts.lookupsLeftOut) + " more files looked for, left out)");
    // The stand-in host runs no command; it says which it was asked for.
    for (std::size_t i = 0; i < facts.menuCalls.size(); ++i) {
        if (i + 1 == facts.menuCalls.size() && facts.menuCallsLeftOut > 0)
            out.push_back("(" + counted(facts.menuCallsLeftOut, "more host menu function", "more host menu functions") + " left out)");
        out.push_back("host menu function " + std::to_string(facts.menuCalls[i].first) + ": " + facts.menuCalls[i].second);
    }
    return out;
}

}  // namespace tarn
