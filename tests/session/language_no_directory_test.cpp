// A language directory the host gives too long to copy is no directory: the
// language file is not looked for in the current directory instead.
#include <gtest/gtest.h>

#include "tests/session/language_probe_fixture.h"

namespace languagetest {
namespace {

TEST(LanguageNoDirectory, AnOverlongLanguageDirectoryFindsNoFileInTheCurrentDirectory) {
    FixtureFile file;
    file.prompts = {{"Hello", ""}};
    // The language file sits in the current directory, C:\, where an empty
    // directory text would lead.
    LanguageBbs inCurrent = LanguageBbs::of(file);
    inCurrent.directory = "";
    inCurrent.prompts = "1";
    const BothRuns found = runProbe(inCurrent, kProbeLoadList);
    ASSERT_TRUE(runsAgree(found));
    ASSERT_EQ(promptLines(found.image.result.transcript), std::vector<std::string>{loadedLine(1, file.prompts[0])});

    const BothRuns overlong = tarn::test::runOnBothBuilds(
        [&inCurrent](const TempDrive& drive, BbsSetup& setup) {
            inCurrent.prepare(drive, setup);
            setup.systemDirectory = "C:\\" + std::string(78, 'L');
        },
        PluginPaths::probe(), kProbeLanguage, kProbeLoadList);
    ASSERT_TRUE(runsAgree(overlong));
    EXPECT_EQ(promptLines(overlong.image.result.transcript), std::vector<std::string>{missingLine(1)});
    for (const std::string& line : overlong.image.result.callLog)
        EXPECT_EQ(line.find("ENGLISH"), std::string::npos) << line;
}

}  // namespace
}  // namespace languagetest
