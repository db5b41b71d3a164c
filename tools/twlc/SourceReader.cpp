#include "tools/twlc/SourceReader.h"

#include <initializer_list>
#include <map>
#include <string_view>

#include <toml++/toml.h>

#include "toolbase/TomlHints.h"
#include "tools/twlc/OutputFiles.h"
#include "tools/twlc/TextCodec.h"

namespace twlc {

namespace {

constexpr std::string_view kLanguageTable = "language";
constexpr std::string_view kPromptArray = "prompt";

std::string where(const std::string& file, std::size_t line, std::size_t column, const std::string& reason) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
}

// Holds the state of one reading: the file name for messages and the prompt numbers seen so far. A
// second source needs a new Reader, or its numbers would be reported as duplicates of the first
// one's.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    LanguageImage read(const toml::table& root) {
        // Unknown keys are refused before anything is read, so a misspelt table name is an error
        // and not a silently empty language file.
        onlyKeys(root, {kLanguageTable, kPromptArray}, "the top level");
        LanguageImage image;
        // Stays empty unless the source gives prompt_count, so that an explicit 0 can be told from
        // a missing key.
        std::optional<std::uint16_t> promptCount;
        if (const toml::node* node = root.get(kLanguageTable)) {
            const toml::table* language = node->as_table();
            if (language == nullptr) fail(*node, "[language] must be a table");
            onlyKeys(*language, {"header", "prompt_count"}, "[language]");
            if (const toml::node* header = language->get("header")) readHeader(*header, image);
            if (const toml::node* count = language->get("prompt_count"))
                promptCount = static_cast<std::uint16_t>(integer(*count, "prompt_count", 0, kMostPrompts));
        }
        if (const toml::node* node = root.get(kPromptArray)) {
            // The is_array_of_tables test below also guarantees that entry.as_table() in the loop
            // is not null.
            const toml::array* prompts = node->as_array();
            if (prompts == nullptr || !prompts->is_array_of_tables())
                fail(*node, "prompts are [[prompt]] tables, one for each prompt");
            for (const toml::node& entry : *prompts) readPrompt(*entry.as_table(), image);
        }
        // Without prompt_count the count is the highest prompt number, because readPrompt grows
        // the vector to that size. Numbers stop at kMostPrompts, so the cast cannot lose bits.
        image.promptCount = promptCount.value_or(static_cast<std::uint16_t>(image.prompts.size()));
        return image;
    }

private:
    // Takes a bare source region because a key is not a node; the overload below serves values and
    // tables.
    [[noreturn]] void fail(const toml::source_region& at, const std::string& reason) const {
        throw SourceError(file_, at.begin.line, at.begin.column, reason);
    }
    [[noreturn]] void fail(const toml::node& at, const std::string& reason) const { fail(at.source(), reason); }

    // Reports the position of the key itself, not of its value, and lists the accepted names. A
    // prompt with "color" fails here instead of quietly keeping the default colour.
    void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> known, const char* what) const {
        for (const auto& [key, value] : table) {
            bool found = false;
            for (std::string_view k : known) found = found || key.str() == k;
            if (!found) {
                std::string list;
                for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
                fail(key.source(), "unknown key '" + std::string(key.str()) + "' in " + what + " (known: " + list + ")");
            }
        }
    }

    std::int64_t integer(const toml::node& node, const std::string& name, std::int64_t low, std::int64_t high) const {
        // value_exact does no conversion, so 7.0 and true are refused rather than taken as 7 and
        // 1.
        std::optional<std::int64_t> value = node.value_exact<std::int64_t>();
        if (!value) fail(node, name + " must be a whole number");
        // The range is checked in 64 bits, before the callers cast to 8 or 16. A colour of 256 is
        // therefore an error and does not wrap to 0.
        if (*value < low || *value > high)
            fail(node, name + " " + std::to_string(*value) + " is outside " + std::to_string(low) + " to " + std::to_string(high));
        return *value;
    }

    std::string text(const toml::node& node, const std::string& name, std::size_t longest) const {
        const toml::value<std::string>* value = node.as_string();
        if (value == nullptr) fail(node, name + " must be a string");
        std::string bytes;
        if (std::optional<DecodeError> error = decodeText(value->get(), bytes))
            fail(node, name + ", character " + std::to_string(error->character) + ": " + error->reason);
        // The limit applies to the converted bytes, not to the UTF-8 in the source: an é takes two
        // bytes there but counts as one here.
        if (bytes.size() > longest)
            fail(node, name + " is " + std::to_string(bytes.size()) + " bytes long; the most the plug-in can load is " +
                           std::to_string(longest));
        return bytes;
    }

    void readHeader(const toml::node& node, LanguageImage& image) const {
        std::string bytes = text(node, "header", kUninterpretedSize);
        // The length limit passed to text keeps this copy inside the array. A shorter string
        // leaves the remaining bytes at the zero that LanguageImage starts with, which is what
        // lets writeSource drop trailing zeros.
        std::copy(bytes.begin(), bytes.end(), image.header.begin());
    }

    void readPrompt(const toml::table& table, LanguageImage& image) {
        onlyKeys(table, {"number", "text", "colour", "highlight", "hotkeys", "reserved"}, "[[prompt]]");
        const toml::node* numberNode = table.get("number");
        // The number is required because the position of a table in the source says nothing about
        // which prompt it is.
        if (numberNode == nullptr) fail(table, "[[prompt]] without a number");
        const auto number = static_cast<std::size_t>(integer(*numberNode, "number", 1, kMostPrompts));
        const std::string label = "prompt " + std::to_string(number);
        // emplace leaves an existing entry alone, so for a repeated number seen still points to
        // the line of the first table.
        auto [seen, fresh] = firstLine_.emplace(number, table.source().begin.line);
        if (!fresh) fail(*numberNode, label + " is given twice (first at line " + std::to_string(seen->second) + ")");

        // Keys missing from the table keep the defaults of Prompt: empty strings, the two default
        // colours and a reserved word of 0.
        Prompt prompt;
        if (const toml::node* n = table.get("text")) prompt.text = text(*n, label + " text", kLongestString);
        if (const toml::node* n = table.get("hotkeys")) prompt.hotKeys = text(*n, label + " hotkeys", kLongestString);
        if (const toml::node* n = table.get("colour")) prompt.colour = static_cast<std::uint8_t>(integer(*n, label + " colour", 0, 0xFF));
        if (const toml::node* n = table.get("highlight"))
            prompt.highlight = static_cast<std::uint8_t>(integer(*n, label + " highlight", 0, 0xFF));
        if (const toml::node* n = table.get("reserved"))
            prompt.reserved = static_cast<std::uint16_t>(integer(*n, label + " reserved", 0, 0xFFFF));
        // The vector only grows. If it holds 2 prompts and number 5 arrives, 3 and 4 become
        // default prompts that a later table may still fill in; a lower number arriving later
        // finds its slot already there.
        if (image.prompts.size() < number) image.prompts.resize(number);
        image.prompts[number - 1] = std::move(prompt);
    }

    std::string file_;
    std::map<std::size_t, std::size_t> firstLine_;   // prompt number -> line of its table
};

}  // namespace

SourceError::SourceError(const std::string& file, std::size_t line, std::size_t column, const std::string& reason)
    : std::runtime_error(where(file, line, column, reason)) {}

LanguageImage readSource(const std::filesystem::path& path) {
    const std::string file = path.string();
    toml::table root;
    try {
        root = toml::parse(readText(path), file);
    } catch (const toml::parse_error& error) {
        throw SourceError(file, error.source().begin.line, error.source().begin.column,
                          tarn::withTomlEscapeHint(error.description()));
    }
    return Reader(file).read(root);
}

}  // namespace twlc
