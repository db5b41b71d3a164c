#include "tools/twlc/LanguageCheck.h"

#include <algorithm>
#include <map>

#include "toolbase/LanguageFileKind.h"
#include "tools/twlc/LanguageImage.h"
#include "tools/twlc/OutputFiles.h"

namespace twlc {

namespace fs = std::filesystem;

namespace {

void problem(std::vector<Finding>& out, std::string message) { out.push_back({true, std::move(message)}); }
void note(std::vector<Finding>& out, std::string message) { out.push_back({false, std::move(message)}); }

// The smaller of promptCount and the number of whole records decides which prompts can be found. A
// count of 10 over 8 records, or of 8 over 10, reports prompts 9 to 10 either way, with a
// different cause.
void checkRecords(const ParsedFile& parsed, std::vector<Finding>& out) {
    const std::size_t records = parsed.image.prompts.size();
    const std::size_t count = parsed.image.promptCount;
    if (parsed.damage) problem(out, *parsed.damage);
    if (count > records)
        problem(out, "promptCount is " + std::to_string(count) + " but the file holds " + std::to_string(records) +
                         " whole records: prompts " + std::to_string(records + 1) + " to " + std::to_string(count) +
                         " are never found");
    else if (count < records)
        problem(out, "promptCount is " + std::to_string(count) + " but the file holds " + std::to_string(records) +
                         " records: prompts " + std::to_string(count + 1) + " to " + std::to_string(records) +
                         " are never found");
    for (std::size_t i = 0; i < records; ++i) {
        const Prompt& p = parsed.image.prompts[i];
        // A string of exactly kLongestString bytes passes. Records beyond promptCount are tested
        // too.
        if (p.text.size() > kLongestString || p.hotKeys.size() > kLongestString)
            problem(out, "prompt " + std::to_string(i + 1) + " has a string of more than " +
                             std::to_string(kLongestString) + " bytes, which the plug-in does not load");
    }
    // Prompts past the smaller number were reported above as never found, so they do not bring on
    // this note.
    if (std::min(count, records) > kHighestReachablePrompt)
        note(out, "prompts above " + std::to_string(kHighestReachablePrompt) + " cannot be asked for");
}

// The prompts the node message plug-in shows, and where.
constexpr struct {
    // Counted from 1, so prompt 4 is prompts[3].
    std::size_t number;
    const char* role;
} kPluginPrompts[] = {
    {4, "the more prompt of display files"},
    {7, "the press-Enter prompt"},
    {68, "shown for the prompt code ^K]xx7"},
    {69, "shown for the prompt code ^K]xx6"},
    {70, "the closing prompt after the node message"},
    {234, "at the end of the first line with a prompt code"},
};

void checkPluginPrompts(const ParsedFile& parsed, std::vector<Finding>& out) {
    // Taking the smaller number keeps the lookup below inside prompts even when promptCount claims
    // more records than were read.
    const std::size_t found = std::min<std::size_t>(parsed.image.promptCount, parsed.image.prompts.size());
    for (const auto& p : kPluginPrompts) {
        const std::string name = "prompt " + std::to_string(p.number) + " (" + p.role + ")";
        if (p.number > found)
            problem(out, name + " is missing: the node message plug-in shows nothing there");
        else if (parsed.image.prompts[p.number - 1].text.empty())
            problem(out, name + " is empty: the node message plug-in shows nothing there");
    }
}

std::vector<std::string> pluginPromptsMissing(const ParsedFile& parsed) {
    std::vector<std::string> missing;
    const std::size_t found = std::min<std::size_t>(parsed.image.promptCount, parsed.image.prompts.size());
    for (const auto& p : kPluginPrompts) {
        if (p.number > found || parsed.image.prompts[p.number - 1].text.empty())
            missing.push_back(std::to_string(p.number) + " (" + p.role + ")");
    }
    return missing;
}

// A missing index is only a note, since prompts are still found without one. An index that is too
// old is a problem, but its entries are compared all the same, so one run shows everything wrong
// with it.
void checkIndex(const fs::path& languageFile, const ParsedFile& parsed, std::vector<Finding>& out) {
    std::optional<fs::path> index = findNoCase(indexPathFor(languageFile));
    if (!index) {
        note(out, "no index beside it: prompts are found by reading from the front");
        return;
    }
    const auto problems = [&out] { return std::count_if(out.begin(), out.end(), [](const Finding& f) { return f.problem; }); };
    // The list already holds problems from the earlier checks; the difference at the end tells
    // whether the index added any.
    const auto problemsBefore = problems();
    const std::string name = index->filename().string();
    // Equal times pass; only an index strictly older than the language file is reported.
    if (dosTimeOf(*index) < dosTimeOf(languageFile))
        problem(out, name + " is older than the language file: the plug-in does not use it and reads from the front");
    const std::vector<std::uint8_t> entries = readBytes(*index);
    // Looking up by offset lets a wrong entry be described by the record it does hit, not just as
    // wrong.
    std::map<std::uint32_t, std::size_t> recordAt;   // offset -> prompt number
    for (std::size_t i = 0; i < parsed.recordOffsets.size(); ++i) recordAt[parsed.recordOffsets[i]] = i + 1;
    const std::size_t wanted = std::min<std::size_t>(parsed.image.promptCount, parsed.recordOffsets.size());
    // The division drops a partial last entry, which gets its own note further down. With 5
    // entries held and 8 wanted, prompts 6 to 8 are reported; entries beyond the wanted ones are
    // not looked at.
    const std::size_t held = entries.size() / kIndexEntrySize;
    if (held < wanted)
        problem(out, name + " holds " + std::to_string(held) + " entries: prompts " + std::to_string(held + 1) + " to " +
                         std::to_string(wanted) + " are not found through it");
    std::size_t wrong = 0;
    for (std::size_t n = 1; n <= std::min(held, wanted); ++n) {
        const std::uint32_t offset = readLong(entries.data() + (n - 1) * kIndexEntrySize);
        auto found = recordAt.find(offset);
        if (found != recordAt.end() && found->second == n) continue;
        // Past ten wrong entries the loop only counts, so a badly shifted index does not flood the
        // list: 14 wrong entries give ten messages and one line for the other 4.
        if (++wrong > 10) continue;
        if (found == recordAt.end())
            problem(out, name + ": the entry for prompt " + std::to_string(n) + " points at offset " +
                             std::to_string(offset) + ", which is no record header");
        else
            problem(out, name + ": the entry for prompt " + std::to_string(n) + " points at the record of prompt " +
                             std::to_string(found->second));
    }
    if (wrong > 10) problem(out, name + ": " + std::to_string(wrong - 10) + " more entries point at the wrong place");
    if (entries.size() % kIndexEntrySize != 0) note(out, name + " ends in a partial entry");
    // The advice is held back when the language file is damaged, because parsing stopped at the
    // damage and the records after it have no known offsets.
    if (problems() > problemsBefore && !parsed.damage)
        note(out, "rebuild the index from the language file: twlc index " + languageFile.string());
}

}  // namespace

std::vector<std::string> missingPluginPrompts(const fs::path& languageFile) {
    const ParsedFile parsed = parseLanguageFile(readBytes(languageFile));
    if (!parsed.headerComplete) return {};
    return pluginPromptsMissing(parsed);
}

std::vector<Finding> checkLanguageFile(const fs::path& languageFile) {
    std::vector<Finding> out;
    const std::vector<std::uint8_t> bytes = readBytes(languageFile);
    // A view into bytes, which must outlive it; the minimum keeps it from reaching past the end of
    // a very short file.
    const std::string_view first(reinterpret_cast<const char*>(bytes.data()),
                                 std::min(bytes.size(), tarn::kLanguageFileSniffLength));
    if (std::optional<std::string> notOne = tarn::notALanguageFile(first, languageFile.string())) {
        problem(out, *notOne);
        return out;
    }
    const ParsedFile parsed = parseLanguageFile(bytes);
    // An incomplete header always comes with damage set, which the dereference below relies on.
    if (!parsed.headerComplete) {
        problem(out, *parsed.damage + ": no prompt is found");
        return out;
    }
    checkRecords(parsed, out);
    checkPluginPrompts(parsed, out);
    checkIndex(languageFile, parsed, out);
    return out;
}

}  // namespace twlc
