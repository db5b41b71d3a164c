// The example BBS's language file, as the build made it: the plug-in finds
// every prompt it shows, on both builds, through the index beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/session/language_probe_fixture.h"

namespace languagetest {
namespace {

using tarn::test::runsAgree;

// The build puts the example's language files in examples/bbs/LANG of the build tree.
fs::path builtLanguageDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "examples" / "bbs" / "LANG";
}

TEST(LanguageExample, EveryPromptThePlugInShowsIsFoundInTheBuiltLanguageFile) {
    const fs::path language = builtLanguageDirectory() / "ENGLISH.TWL";
    const fs::path index = builtLanguageDirectory() / "ENGLISH.TLI";
    ASSERT_TRUE(fs::exists(language) && fs::exists(index)) << "not built: " << language;
    EXPECT_GE(fs::last_write_time(index), fs::last_write_time(language)) << "an older index would not be used";

    LanguageBbs bbs;
    bbs.language = readFile(language);
    bbs.index = readFile(index);
    bbs.prompts = "4,7,68,69,70,234";
    const BothRuns runs = runProbe(bbs, kProbeLoadList);
    ASSERT_TRUE(runsAgree(runs));
    const std::string& transcript = runs.image.result.transcript;
    EXPECT_EQ(lineStarting(transcript, "status="), "status=0 useIndex=1 cache=1 count=234");
    // The source's texts in code page 437: box drawing ═ is 0xCD, ─ is 0xC4.
    struct Shown {
        std::size_t number;
        FixturePrompt prompt;
    };
    const Shown shown[] = {
        {4, {"More? (^Y^es, ^N^o, ^=^ non-stop) ", "YN=", 0x0E, 0x0F}},
        {7, {"Press ^[Enter]^ to continue ", "", 0x0B, 0x0F}},
        {68, {"\\1F Private message \\0D for you, ", "", 0x0D, 0x0F}},
        {69, {"^Message from another node^, ", "", 0x0A, 0x0F}},
        {70, {"\n\xCD\xCD\xCD End of your node messages \xCD\xCD\xCD\n\n@aBULLETIN@", "", 0x0A, 0x0F}},
        {234, {"\n" + std::string(21, '\xC4') + " ^Space^ to read on \xC4\xC4\xC4", " ", 0x08, 0x0F}},
    };
    for (const Shown& s : shown)
        EXPECT_NE(transcript.find(loadedLine(s.number, s.prompt) + "\n"), std::string::npos) << "prompt " << s.number;
    EXPECT_EQ(summaryLine(transcript), "status=0 failed=0");
}

}  // namespace
}  // namespace languagetest
