#include "tools/tarnhost/BbsSettings.h"

#include <array>
#include <fstream>
#include <limits>
#include <sstream>
#include <toml++/toml.h>

#include "toolbase/CommandLineExit.h"
#include "toolbase/RegularFile.h"
#include "toolbase/TomlHints.h"
#include "tools/tarnhost/KeyScript.h"

namespace tarn {

namespace {

// Host directory number -> configuration record offset; -1 for the two that the
// data block holds (0 the system directory, 7 its own string).
constexpr std::array<int, 12> kConfigOffsets = {
    -1,     // 0
    1287,   // 1
    239,    // 2
    117,    // 3
    178,    // 4
    239,    // 5: the same field as 2
    545,    // 6
    -1,     // 7
    300,    // 8
    1214,   // 9
    1428,   // 10
    1489,   // 11
};
constexpr int kSystemDirectoryNumber = 0;
constexpr int kDirectory7Number = 7;
// Directory fields of the configuration record lie 61 bytes apart.
constexpr std::size_t kConfigFieldLength = 60;
// The user record's language name runs from 0x227 to the screen length at 0x232.
constexpr std::size_t kLanguageNameLength = 10;
// The BIOS buffer is a ring of 16 words, and one slot stays empty so that a full ring can be told
// from an empty one.
constexpr std::size_t kKeyboardBufferUsable = 15;
// Far beyond any real settings file; a bound on what is read.
constexpr std::size_t kLargestSettingsFile = 1u << 20;

struct FlagName {
    std::string_view name;
    std::uint16_t bit;
};
// readFlags names these four again in its message for an unknown flag, so a new entry here belongs
// there too. Other bits can be set only by giving user.flags as a number.
constexpr FlagName kFlagNames[] = {
    {"ansi", 0x0002},
    {"pause", 0x0004},
    {"avatar", 0x2000},
    {"avatar_plus", 0x4000},
};

class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    [[noreturn]] void fail(const toml::source_region& where, const std::string& reason) const {
        std::ostringstream out;
        out << source_;
        if (where.begin.line != 0) out << ':' << where.begin.line << ':' << where.begin.column;
        out << ": " << reason;
        throw SettingsError(out.str());
    }
    [[noreturn]] void fail(const toml::node& at, const std::string& reason) const { fail(at.source(), reason); }

    void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                  const std::string& prefix) const {
        for (const auto& [key, value] : table) {
            bool found = false;
            for (std::string_view k : known) found = found || key.str() == k;
            if (found) continue;
            std::vector<std::string> names(known.begin(), known.end());
            const std::string match = closestMatch(std::string(key.str()), names);
            fail(value, "unknown setting " + prefix + std::string(key.str()) +
                            (match.empty() ? std::string() : " (did you mean " + prefix + match + "?)"));
        }
    }

    // Null means that the table is absent, which is no error; a key of that name with another kind
    // of value is one.
    const toml::table* table(const toml::table& root, std::string_view key) const {
        const toml::node* node = root.get(key);
        if (node == nullptr) return nullptr;
        if (!node->is_table()) fail(*node, "[" + std::string(key) + "] must be a table");
        return node->as_table();
    }

    // A DOS string ends at its first NUL: a value holding one would mean one
    // thing to the plug-in and another to tarnhost's report.
    std::string text(const toml::node& node, const std::string& name) const {
        if (!node.is_string()) fail(node, name + " must be a string");
        const std::string& value = node.as_string()->get();
        if (value.find('\0') != std::string::npos) fail(node, name + " holds a NUL character");
        return value;
    }

    // Both bounds are allowed values. Callers pass bounds that fit the type they store into, so
    // their narrowing casts lose nothing; keep the two in step when changing either.
    std::int64_t integer(const toml::node& node, const std::string& name, std::int64_t low, std::int64_t high) const {
        if (!node.is_integer()) fail(node, name + " must be a whole number");
        std::int64_t v = node.as_integer()->get();
        if (v < low || v > high) {
            fail(node, name + " must be from " + std::to_string(low) + " to " + std::to_string(high));
        }
        return v;
    }

private:
    std::string source_;
};

void readEnvironment(const Reader& r, const toml::table& t, BbsSetup& setup) {
    for (const auto& [key, value] : t) {
        std::string name(key.str());
        // In a DOS environment '=' ends the name and a NUL ends the whole entry, so a name with
        // either would be read back as something else.
        if (name.find('\0') != std::string::npos || name.find('=') != std::string::npos)
            r.fail(value, "an environment variable's name cannot hold a NUL or '='");
        setup.host.environment[name] = r.text(value, "environment." + name);
    }
}

void readDirectories(const Reader& r, const toml::table& t, BbsSetup& setup) {
    for (const auto& [key, value] : t) {
        std::string name(key.str());
        int number = -1;
        std::istringstream in(name);
        // The whole key must be the number: "5x" leaves the x unread, so the stream is not at its
        // end and the key is refused. The upper bound also keeps the index into kConfigOffsets in
        // range.
        if (!(in >> number) || !in.eof() || number < 0 || number >= static_cast<int>(kConfigOffsets.size())) {
            r.fail(value, "directories." + name + ": host directories are numbered 0 to 11");
        }
        std::string directory = r.text(value, "directories." + name);
        // Directories 0 and 7 have no field in the configuration record, so the length limit below
        // does not apply to them. Taking them out here also keeps their -1 from reaching the cast
        // to an unsigned offset.
        if (number == kSystemDirectoryNumber) {
            setup.systemDirectory = directory;
        } else if (number == kDirectory7Number) {
            setup.directory7 = directory;
        } else {
            if (directory.size() > kConfigFieldLength) {
                r.fail(value, "directories." + name + " is " + std::to_string(directory.size()) +
                                  " characters; its field of the configuration record holds " +
                                  std::to_string(kConfigFieldLength));
            }
            // Numbers 2 and 5 both give offset 239, so they write the same entry, and when both
            // are set the one visited later stays.
            setup.configDirectories[static_cast<std::uint16_t>(kConfigOffsets[number])] = directory;
        }
    }
}

// Takes a number as the whole flag word, or a list of names whose bits are joined: ["ansi",
// "pause"] gives 0x0002 | 0x0004 = 0x0006, the same as the number 6. An empty list gives 0, and a
// repeated name changes nothing.
std::uint16_t readFlags(const Reader& r, const toml::node& node) {
    if (node.is_integer()) return static_cast<std::uint16_t>(r.integer(node, "user.flags", 0, 0xFFFF));
    if (!node.is_array()) r.fail(node, "user.flags must be a list of flag names or a number");
    std::uint16_t flags = 0;
    for (const toml::node& item : *node.as_array()) {
        std::string name = r.text(item, "each of user.flags");
        const FlagName* match = nullptr;
        for (const FlagName& f : kFlagNames) {
            if (f.name == name) match = &f;
        }
        if (match == nullptr) r.fail(item, "unknown user flag \"" + name + "\" (ansi, pause, avatar, avatar_plus)");
        flags = static_cast<std::uint16_t>(flags | match->bit);
    }
    return flags;
}

void readUser(const Reader& r, const toml::table& t, BbsSetup& setup) {
    r.onlyKeys(t, {"language", "screen_length", "flags"}, "user.");
    if (const toml::node* n = t.get("language")) {
        setup.languageName = r.text(*n, "user.language");
        // The size is in bytes and TOML text is UTF-8, so a letter outside ASCII uses up two or
        // more of the ten.
        if (setup.languageName.size() > kLanguageNameLength) {
            r.fail(*n, "user.language holds at most " + std::to_string(kLanguageNameLength) + " characters");
        }
    }
    if (const toml::node* n = t.get("screen_length")) {
        setup.screenLength = static_cast<std::uint16_t>(r.integer(*n, "user.screen_length", 0, 0xFFFF));
    }
    if (const toml::node* n = t.get("flags")) setup.userFlags = readFlags(r, *n);
}

void readBios(const Reader& r, const toml::table& t, BbsSetup& setup) {
    r.onlyKeys(t, {"keyboard_buffer"}, "bios.");
    if (const toml::node* n = t.get("keyboard_buffer")) {
        if (!n->is_array()) r.fail(*n, "bios.keyboard_buffer must be a list of key words");
        const toml::array& keys = *n->as_array();
        if (keys.size() > kKeyboardBufferUsable) r.fail(*n, "bios.keyboard_buffer holds at most 15 keys");
        for (const toml::node& key : keys) {
            // Words are kept in the order of the list. In the BIOS layout the high byte is the
            // scan code and the low byte the character, so Enter is 0x1C0D.
            setup.host.keyboardBuffer.push_back(
                static_cast<std::uint16_t>(r.integer(key, "each of bios.keyboard_buffer", 0, 0xFFFF)));
        }
    }
}

// The keys the caller types when tarnhost is given none and no terminal types them.
void readCaller(const Reader& r, const toml::table& t, BbsSetup& setup) {
    r.onlyKeys(t, {"keys"}, "caller.");
    if (const toml::node* n = t.get("keys")) {
        // A bad key script becomes a SettingsError with the entry's position, so callers of parse
        // need not know KeyScriptError. The SettingsError that text throws for a wrong type passes
        // this catch untouched.
        try {
            setup.host.keys = KeyScript::parse(r.text(*n, "caller.keys"));
        } catch (const KeyScriptError& e) {
            r.fail(*n, std::string("caller.keys: ") + e.what());
        }
    }
}

}  // namespace

// A number outside 0 to 11 gives -1 as well, so -1 alone does not tell an unknown directory from 0
// or 7.
int BbsSettings::configOffsetOf(int directoryNumber) {
    if (directoryNumber < 0 || directoryNumber >= static_cast<int>(kConfigOffsets.size())) return -1;
    return kConfigOffsets[directoryNumber];
}

BbsSetup BbsSettings::parse(std::string_view text, const std::filesystem::path& tree, const std::string& source) {
    Reader r(source);
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        r.fail(e.source(), withTomlEscapeHint(e.description()));
    }
    r.onlyKeys(root, {"node", "nodes", "environment", "directories", "user", "bios", "caller"}, "");
    BbsSetup setup;
    setup.host.driveC = tree;
    if (const toml::node* n = root.get("node")) {
        setup.nodeNumber = static_cast<std::int16_t>(r.integer(*n, "node", 1, std::numeric_limits<std::int16_t>::max()));
    }
    if (const toml::node* n = root.get("nodes")) setup.nodeCount = static_cast<std::int16_t>(r.integer(*n, "nodes", 1, 9999));
    if (const toml::table* t = r.table(root, "environment")) readEnvironment(r, *t, setup);
    if (const toml::table* t = r.table(root, "directories")) readDirectories(r, *t, setup);
    if (const toml::table* t = r.table(root, "user")) readUser(r, *t, setup);
    if (const toml::table* t = r.table(root, "bios")) readBios(r, *t, setup);
    if (const toml::table* t = r.table(root, "caller")) readCaller(r, *t, setup);
    return setup;
}

BbsSetup BbsSettings::load(const std::filesystem::path& tree) {
    std::error_code ec;
    // Follows links, so a link to a directory will do as a tree. With the error_code overload a
    // failed lookup does not throw a filesystem exception but goes on to the checks below, which
    // report it as a SettingsError.
    const std::filesystem::file_status status = std::filesystem::status(tree, ec);
    if (!std::filesystem::exists(status)) {
        throw SettingsError("no BBS tree at " + tree.string() + " (give a directory with --bbs)");
    }
    if (!std::filesystem::is_directory(status)) {
        throw SettingsError(tree.string() + " is not a directory (give a BBS tree with --bbs)");
    }
    const std::filesystem::path file = tree / kFileName;
    FileContents settings = readRegularFile(file, kLargestSettingsFile);
    // Only a missing file gets its own wording; for other problems the reader's message continues
    // the sentence begun here.
    switch (settings.problem) {
        case FileProblem::None: break;
        case FileProblem::Missing: throw SettingsError("no settings file " + file.string() + " in the BBS tree");
        default: throw SettingsError("the settings file " + settings.message);
    }
    return parse(settings.bytes, tree, file.string());
}

}  // namespace tarn
