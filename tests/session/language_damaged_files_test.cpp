// Language and index files that end early or hold lengths the plug-in cannot
// load, and paths that do not fit: on both builds, what cannot be read whole is
// never used, the lookup finds nothing, the prompts that are whole are still
// found, and every file opened is closed again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/session/language_probe_fixture.h"

namespace languagetest {
namespace {

using tarn::test::runsAgree;

// IndexOnly is for damage confined to the index: without an index the same language file is whole,
// a scan would find all five prompts, and the expected list would be wrong.
enum class Ways { Both, IndexOnly };

// One kind of damage and what must survive it. The two hooks run at different moments:
// shapePrompts changes the prompts while offsets and index can still follow, so the files stay
// consistent; damage edits the finished bytes, so the language file and the index may then
// disagree.
struct DamageCase {
    const char* name;
    Ways ways;
    // Changes the fixture's prompts before the files are made.
    std::function<void(FixtureFile&)> shapePrompts;
    // Damages the language file and the index, given each record's offset.
    std::function<void(std::string& language, std::string& index, const std::vector<std::uint32_t>& offsets)> damage;
    std::vector<bool> found;   // prompts 1 to 5
};

// A record is 8 bytes plus text plus hot-keys, and records start at 815, so these five stand at
// 815, 828, 839, 855 and 867 and the file ends at 880. The cut positions in damageCases() count on
// record 3 having 5 bytes of text and 3 of hot-keys.
FixtureFile fivePrompts() {
    FixtureFile file;
    file.header = "damaged";
    file.prompts = {{"one", "AB"}, {"two", ""}, {"three", "XYZ"}, {"four", ""}, {"five", "Q"}};
    return file;
}

// Overwrites four bytes in place, low byte first, so the length stays the same as long as four
// bytes are there from `at` on. In an index, prompt N's entry is at 4 * (N - 1), so position 4 is
// prompt 2.
void putLongAt(std::string& bytes, std::size_t at, std::uint32_t value) {
    std::string word;
    putLong(word, value);
    bytes.replace(at, 4, word);
}

// Counts only the opens that returned a file. A failed fopen has nothing to close, so counting it
// would upset the comparison with the fclose lines.
std::size_t openedFiles(const std::vector<std::string>& log) {
    std::size_t n = 0;
    for (const std::string& line : log) n += line.rfind("fopen(", 0) == 0 && line.find(") = FILE#") != std::string::npos;
    return n;
}

std::vector<DamageCase> damageCases() {
    const auto none = [](FixtureFile&) {};
    const auto intact = [](std::string&, std::string&, const std::vector<std::uint32_t>&) {};
    // Shared by the cuts inside record 3, which take records 4 and 5 with them, and by the index
    // cut to 10 bytes, which keeps two whole entries and half of the third.
    const std::vector<bool> firstTwo = {true, true, false, false, false};
    // With record 3 at 839, the cuts leave 5 of its 8 header bytes (844), 2 of its 5 text bytes
    // (849) or 2 of its 3 hot-key bytes (854). The bad index entries all belong to prompt 2, so
    // prompts 3 to 5 show that one bad entry does not spoil those after it. In the top-bit case
    // the low bits still hold the true offset, 828, so a reader that dropped the top bit would
    // wrongly find the prompt.
    return {
        {"whole", Ways::Both, none, intact, {true, true, true, true, true}},
        {"cut inside record 3's header", Ways::Both, none,
         [](std::string& l, std::string&, const auto& at) { l.resize(at[2] + 5); }, firstTwo},
        {"cut inside record 3's text", Ways::Both, none,
         [](std::string& l, std::string&, const auto& at) { l.resize(at[2] + 8 + 2); }, firstTwo},
        {"cut inside record 3's hot-keys", Ways::Both, none,
         [](std::string& l, std::string&, const auto& at) { l.resize(at[2] + 8 + 5 + 2); }, firstTwo},
        {"cut right after record 3", Ways::Both, none,
         [](std::string& l, std::string&, const auto& at) { l.resize(at[3]); }, {true, true, true, false, false}},
        {"no records after the header", Ways::Both, none,
         [](std::string& l, std::string&, const auto&) { l.resize(815); }, {false, false, false, false, false}},
        {"index cut inside the entry for prompt 3", Ways::IndexOnly, none,
         [](std::string&, std::string& i, const auto&) { i.resize(10); }, firstTwo},
        {"index entry past the end of the file", Ways::IndexOnly, none,
         [](std::string& l, std::string& i, const auto&) { putLongAt(i, 4, static_cast<std::uint32_t>(l.size() + 100)); },
         {true, false, true, true, true}},
        {"index entry at the end of the file", Ways::IndexOnly, none,
         [](std::string& l, std::string& i, const auto&) { putLongAt(i, 4, static_cast<std::uint32_t>(l.size())); },
         {true, false, true, true, true}},
        {"index entry inside the header", Ways::IndexOnly, none,
         [](std::string&, std::string& i, const auto&) { putLongAt(i, 4, 100); }, {true, false, true, true, true}},
        {"index entry at the last byte of the header", Ways::IndexOnly, none,
         [](std::string&, std::string& i, const auto&) { putLongAt(i, 4, 814); }, {true, false, true, true, true}},
        {"index entry with the top bit set", Ways::IndexOnly, none,
         [](std::string&, std::string& i, const auto& at) { putLongAt(i, 4, 0x80000000u | at[1]); },
         {true, false, true, true, true}},
        // The work buffer holds 4095 bytes and the terminator.
        {"text of 4095 bytes", Ways::Both, [](FixtureFile& f) { f.prompts[1].text = std::string(4095, 't'); }, intact,
         {true, true, true, true, true}},
        {"text of 4096 bytes", Ways::Both, [](FixtureFile& f) { f.prompts[1].text = std::string(4096, 't'); }, intact,
         {true, false, true, true, true}},
        {"text of 65535 bytes", Ways::Both, [](FixtureFile& f) { f.prompts[1].text = std::string(65535, 't'); }, intact,
         {true, false, true, true, true}},
        {"hot-keys of 4095 bytes", Ways::Both, [](FixtureFile& f) { f.prompts[1].hotKeys = std::string(4095, 'k'); },
         intact, {true, true, true, true, true}},
        {"hot-keys of 4096 bytes", Ways::Both, [](FixtureFile& f) { f.prompts[1].hotKeys = std::string(4096, 'k'); },
         intact, {true, false, true, true, true}},
    };
}

TEST(LanguageDamagedFiles, WhatCannotBeReadWholeFindsNothing) {
    for (const DamageCase& c : damageCases()) {
        FixtureFile file = fivePrompts();
        // Has to come before build() and index(), so that a 4096-byte text moves the later records
        // and their index entries along with it.
        c.shapePrompts(file);
        auto [language, offsets] = file.build();
        // Taken from the undamaged prompts: after a cut in the language file, the index still
        // points at records that are no longer there.
        std::string index = file.index();
        c.damage(language, index, offsets);
        for (bool withIndex : {true, false}) {
            if (!withIndex && c.ways == Ways::IndexOnly) continue;
            SCOPED_TRACE(std::string(c.name) + (withIndex ? ", index" : ", scan"));
            LanguageBbs bbs;
            bbs.language = language;
            if (withIndex) bbs.index = index;
            bbs.prompts = "1,2,3,4,5";
            const BothRuns runs = runProbe(bbs, kProbeLoadList);
            // Once both builds are known to agree, checking the image's transcript and call log
            // below is enough for the two of them.
            ASSERT_TRUE(runsAgree(runs));
            std::vector<std::string> expected;
            // Prompt numbers start at 1, the vectors at 0. The expected text comes from the shaped
            // prompts, so the 4095-byte cases must come back in full.
            for (std::size_t n = 1; n <= 5; ++n)
                expected.push_back(c.found[n - 1] ? loadedLine(n, file.prompts[n - 1]) : missingLine(n));
            EXPECT_EQ(promptLines(runs.image.result.transcript), expected);
            EXPECT_EQ(summaryLine(runs.image.result.transcript), "status=0 failed=0")
                << "a damaged record is no failure of the context";
            const std::vector<std::string>& log = runs.image.result.callLog;
            EXPECT_EQ(openedFiles(log), countStarting(log, "fclose(")) << "every file opened is closed";
            EXPECT_EQ(runs.native.result.hostHeapOutstanding, 0);
        }
    }
}

TEST(LanguageDamagedFiles, AHeaderCutShortLeavesTheContextFailedWithoutACache) {
    const std::string whole = fivePrompts().bytes();
    // The header is 813 bytes followed by a two-byte prompt count, 815 in all. These sizes are an
    // empty file, one without the count and one with half of it.
    for (std::size_t size : {std::size_t{0}, std::size_t{813}, std::size_t{814}}) {
        SCOPED_TRACE(size);
        LanguageBbs bbs;
        bbs.language = whole.substr(0, size);
        // The index is whole, so the failure can only come from the language file.
        bbs.index = fivePrompts().index();
        bbs.prompts = "1,2";
        const BothRuns runs = runProbe(bbs, kProbeLoadList);
        ASSERT_TRUE(runsAgree(runs));
        const std::string& transcript = runs.image.result.transcript;
        EXPECT_EQ(lineStarting(transcript, "status="), "status=1 useIndex=0 cache=0 count=0");
        EXPECT_EQ(promptLines(transcript), (std::vector<std::string>{missingLine(1), missingLine(2)}));
        EXPECT_EQ(countStarting(runs.image.result.callLog, "fopen("), 1u) << "only the header read";
    }
}

// Host directory 0, the language name and ".TWL" make the path; 79 characters
// is the most it holds.
struct PathCase {
    const char* name;
    std::string directory;
    std::string languageName;
    std::string shownPath;   // "" when the context fails without opening anything
    bool found;              // the path names the language file
};

TEST(LanguageDamagedFiles, APathTooLongForItsBufferFailsTheContextUnopened) {
    // 67 characters of 8.3 names, as DOS holds them.
    std::string deep = "C:\\LANG\\";
    // 8 characters to start with, 6 times 9 and then 5 make 67. An 8-character name and the
    // 4-character extension bring that to exactly 79; a ninth character in the name makes 80.
    for (int i = 0; i < 6; ++i) deep += "DDDDDDDD\\";
    deep += "DDDD\\";
    ASSERT_EQ(deep.size(), 67u);
    // The last case fits the buffer but names a file that isn't there, so it fails at the open and
    // its path is still shown, unlike the two that are too long.
    const PathCase cases[] = {
        {"79 characters", deep, "ENGLISHX", deep + "ENGLISHX.TWL", true},
        {"80 characters", deep, "ENGLISHXX", "", false},
        {"a directory of 80 with a name of 10", "C:\\" + std::string(76, 'D') + "\\", "ENGLISHXXX", "", false},
        {"an empty language name", "C:\\LANG\\", "", "C:\\LANG\\.TWL", false},
    };
    FixtureFile file = fivePrompts();
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageBbs bbs = LanguageBbs::of(file);
        bbs.directory = c.directory;
        bbs.languageName = c.languageName;
        bbs.prompts = "2";
        const BothRuns runs = runProbe(bbs, kProbeLoadList);
        ASSERT_TRUE(runsAgree(runs));
        const std::string& transcript = runs.image.result.transcript;
        // The index path differs only in its four-character extension. The empty case is kept
        // apart because size() - 4 would wrap around on an empty string.
        const std::string shownIndex = c.shownPath.empty() ? "" : c.shownPath.substr(0, c.shownPath.size() - 4) + ".TLI";
        EXPECT_EQ(lineStarting(transcript, "language="), "language=[" + c.shownPath + "] index=[" + shownIndex + "]");
        // No fopen at all when the path does not fit, a single attempt when the file is missing,
        // and three when prompt 2 is loaded through the index.
        EXPECT_EQ(countStarting(runs.image.result.callLog, "fopen("), c.shownPath.empty() ? 0u : c.found ? 3u : 1u);
        if (c.found) {
            EXPECT_EQ(lineStarting(transcript, "status="), "status=0 useIndex=1 cache=1 count=5");
            EXPECT_EQ(promptLines(transcript), std::vector<std::string>{loadedLine(2, file.prompts[1])});
        } else {
            EXPECT_EQ(lineStarting(transcript, "status="), "status=1 useIndex=0 cache=0 count=0");
            EXPECT_EQ(promptLines(transcript), std::vector<std::string>{missingLine(2)});
        }
    }
}

}  // namespace
}  // namespace languagetest
