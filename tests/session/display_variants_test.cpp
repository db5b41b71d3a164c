// showDisplayFile on both builds: the variant the caller's terminal flags pick
// among those that exist, the names it makes, and names too long for its
// buffers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/session/prompt_display_fixture.h"

namespace prompttest {
namespace {

using tarn::test::runsAgree;

constexpr int DisplayDone = 0, DisplayNotOpened = 2;

struct VariantCase {
    const char* name;
    std::uint16_t flags;
    std::vector<std::string> present;   // files in C:\TXT
    std::string asked;                  // the name given
    std::string opened;                 // the one file the display opens
    int result;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kAll = {"NEWS.AVP", "NEWS.AVT", "NEWS.ANS", "NEWS.ASC"};

const VariantCase kVariantCases[] = {
    {"AnsiCallerGetsAns", USER_ANSI, kAll, "NEWS", "NEWS.ANS", DisplayDone},
    {"AnsiCallerWithoutAnsGetsAsc", USER_ANSI, {"NEWS.AVT", "NEWS.ASC"}, "NEWS", "NEWS.ASC", DisplayDone},
    {"AvatarPlusCallerGetsAvp", USER_AVATAR_PLUS, kAll, "NEWS", "NEWS.AVP", DisplayDone},
    {"AvatarPlusFallsToAvt", USER_AVATAR_PLUS, {"NEWS.AVT", "NEWS.ANS"}, "NEWS", "NEWS.AVT", DisplayDone},
    {"AvatarPlusFallsToAns", USER_AVATAR_PLUS, {"NEWS.ANS", "NEWS.ASC"}, "NEWS", "NEWS.ANS", DisplayDone},
    {"AvatarPlusFallsToAsc", USER_AVATAR_PLUS, {"NEWS.ASC"}, "NEWS", "NEWS.ASC", DisplayDone},
    {"AvatarCallerSkipsAvp", USER_AVATAR, kAll, "NEWS", "NEWS.AVT", DisplayDone},
    {"NoFlagsGetAscEvenWhenOthersExist", 0, kAll, "NEWS", "NEWS.ASC", DisplayDone},
    {"PauseAloneIsNoTerminalFlag", USER_PAUSE, kAll, "NEWS", "NEWS.ASC", DisplayDone},
    {"NothingThereIsNotOpened", USER_AVATAR_PLUS, {}, "NEWS", "NEWS.ASC", DisplayNotOpened},
    {"ThreeLetterExtensionIsReplaced", USER_ANSI, kAll, "NEWS.TXT", "NEWS.ANS", DisplayDone},
    {"PathInTheNameIsNotUsed", USER_ANSI, kAll, "C:\\ELSE\\NEWS", "NEWS.ANS", DisplayDone},
    {"SlashPathToo", 0, kAll, "ELSE/NEWS.X", "NEWS.ASC", DisplayDone},
};

class DisplayVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(DisplayVariants, OnBothBuilds) {
    const VariantCase& c = GetParam();
    PromptBbs bbs;
    for (const std::string& f : c.present) bbs.displayFiles[f] = "this is " + f;
    bbs.userFlags = c.flags;
    bbs.file = c.asked;
    const BothRuns runs = runPromptProbe(bbs, kProbeDisplayFile);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{c.result});
    // One file is opened in any case: the .ASC variant is opened untested.
    const std::vector<std::string> shown = opened(runs.image.result.callLog);
    EXPECT_EQ(shown, std::vector<std::string>{c.opened});
    EXPECT_EQ(runs.image.result.transcript, c.result == DisplayDone ? "this is " + c.opened : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayVariants, ::testing::ValuesIn(kVariantCases),
                         [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// A longer extension is part of the name: NEWS.TEXT is looked for as NEWS.TEXT.ANS.
TEST(DisplayVariantNames, ALongerExtensionKeepsItsPlace) {
    PromptBbs bbs;
    bbs.userFlags = USER_AVATAR_PLUS;
    bbs.file = "NEWS.TEXT";
    const BothRuns runs = runPromptProbe(bbs, kProbeDisplayFile);
    ASSERT_TRUE(runsAgree(runs));
    std::vector<std::string> looked;
    for (const std::string& line : runs.image.result.callLog)
        if (startsWith(line, "access(") || startsWith(line, "fopen(")) looked.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(looked, (std::vector<std::string>{"access(\"C:\\\\TXT\\\\NEWS.TEXT.AVP\"", "access(\"C:\\\\TXT\\\\NEWS.TEXT.AVT\"",
                                                 "access(\"C:\\\\TXT\\\\NEWS.TEXT.ANS\"", "fopen(\"C:\\\\TXT\\\\NEWS.TEXT.ASC\""}));
}

// The first variant that exists is the one shown, even when it cannot be opened.
TEST(DisplayVariantNames, TheFirstThatExistsIsShownOrNothing) {
    PromptBbs bbs;
    bbs.userFlags = USER_ANSI;
    bbs.displayFiles["NEWS.ASC"] = "plain";
    bbs.more["TXT\\NEWS.ANS\\INSIDE"] = "a directory named like the variant";
    bbs.file = "NEWS";
    const BothRuns runs = runPromptProbe(bbs, kProbeDisplayFile);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{DisplayNotOpened});
    EXPECT_EQ(runs.image.result.transcript, "");
}

// An empty display directory is the current one: the name alone is looked for.
TEST(DisplayVariantNames, AnEmptyDirectoryIsTheCurrentOne) {
    PromptBbs bbs;
    bbs.userFlags = USER_ANSI;
    bbs.more["NEWS.ANS"] = "from the current directory";
    bbs.displayFiles["NEWS.ANS"] = "from C:\\TXT";
    bbs.file = "NEWS";
    const BothRuns runs = tarn::test::runOnBothBuilds(
        [&bbs](const TempDrive& drive, BbsSetup& setup) {
            bbs.prepare(drive, setup);
            setup.configDirectories[kDisplayDirectoryOffset] = "";
        },
        tarn::PluginPaths::probe(), kProbePrompts, kProbeDisplayFile);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{DisplayDone});
    EXPECT_EQ(count(runs.image.result.callLog, "access(\"NEWS.ANS\", 0) = 0"), 1u);
    EXPECT_EQ(count(runs.image.result.callLog, "fopen(\"NEWS.ANS\", \"rb\") = FILE#"), 1u);
    EXPECT_EQ(runs.image.result.transcript, "from the current directory");
}

// Names too long for the 82-byte base name or the 80-byte candidate are
// refused before any file is looked at; the longest that fit are shown. A
// candidate is the base name with its own extension (if any) replaced, so a
// name with one may be four characters longer than one without.
TEST(DisplayVariantNames, NamesTooLongForTheBuffersAreRefused) {
    struct Length {
        std::string name;   // in C:\TXT\ (7 characters)
        bool shown;
    };
    const std::string n68(68, 'N');
    const Length lengths[] = {
        // No extension: 7 + 68 + ".ASC" is 79 characters, the most a candidate holds.
        {n68, true},
        {n68 + "N", false},
        {n68 + "NNN", false},
        // With an extension the base name may be up to 79 characters long.
        {n68.substr(3) + ".TXT", true},   // 76 characters, the shortest that ends in an extension
        {n68 + ".TXT", true},             // 79
        {n68 + "N.TXT", false},           // 80: the candidate would be too
        {n68 + "NN.TXT", false},          // 81: fits the base name buffer, not a candidate
        {n68 + "NNN.TXT", false},         // 82: no room for the base name's NUL
        // A shorter extension leaves less room: 7 + 68 + ".TX" is 78.
        {n68 + ".TX", true},
        {n68 + "N.TX", false},
        {n68 + "N.", false},              // a bare dot is an extension too
        {n68.substr(1) + ".", true},
        {std::string(200, 'N'), false},
    };
    for (const Length& l : lengths) {
        SCOPED_TRACE(std::to_string(7 + l.name.size()) + " characters: " + l.name.substr(60));
        PromptBbs bbs;
        bbs.file = l.name;
        const BothRuns runs = runPromptProbe(bbs, kProbeDisplayFile);
        ASSERT_TRUE(runsAgree(runs));
        ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
        EXPECT_EQ(reports(runs.image.result), std::vector<int>{DisplayNotOpened});
        const std::vector<std::string> opens = opened(runs.image.result.callLog);
        if (l.shown) {
            // The .ASC variant of the name, its own extension replaced.
            ASSERT_EQ(opens.size(), 1u);
            EXPECT_EQ(opens[0], l.name.substr(0, l.name.rfind('.') == std::string::npos ? l.name.size()
                                                                                          : l.name.rfind('.')) +
                                    ".ASC");
        } else {
            EXPECT_EQ(count(runs.image.result.callLog, "fopen("), 0u);
        }
        EXPECT_EQ(count(runs.image.result.callLog, "access("), 0u);
    }
}

// The longest name that fits is looked for and shown: DOS cuts its base to
// eight characters, so it finds NNNNNNNN.ANS.
TEST(DisplayVariantNames, TheLongestNameThatFitsIsShown) {
    PromptBbs bbs;
    const std::string stem(68, 'N');
    bbs.file = stem + ".TXT";
    bbs.userFlags = USER_ANSI;
    bbs.displayFiles["NNNNNNNN.ANS"] = "long";
    const BothRuns runs = runPromptProbe(bbs, kProbeDisplayFile);
    ASSERT_TRUE(runsAgree(runs));
    ASSERT_TRUE(runs.image.result.ok) << runs.image.result.failure;
    EXPECT_EQ(reports(runs.image.result), std::vector<int>{DisplayDone});
    EXPECT_EQ(screenOps(runs.image.result.callLog), "long");
}

}  // namespace
}  // namespace prompttest
