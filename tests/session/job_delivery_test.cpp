// The node message job of the product plug-in, one caller scenario a row, each
// run on both builds: which file is found, what the caller is sent and how,
// what is deleted and what is left in the keyboard buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/session/job_fixture.h"
#include "tests/support/BuildComparison.h"

namespace jobtest {
namespace {

using tarn::RunResult;
using tarn::test::BothRuns;
using tarn::test::runOnBothBuilds;
using tarn::test::runsAgree;

constexpr std::uint16_t kWaitingKey = 0x1E61;   // 'a', already in the buffer

struct Scenario {
    const char* name;
    std::function<void(const TempDrive&, BbsSetup&)> prepare;
    // What follows the clear screen; nothing when the job must have no visible effect.
    std::optional<std::string> shown;
    std::vector<std::string> gone;   // files the run deletes
    std::vector<std::string> left;   // files the run leaves
    std::vector<std::uint16_t> keysAfter;
    std::function<void(const RunResult&)> extra = nullptr;
};

// A line of n characters cycling through the printable ASCII range.
std::string longLine(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('!' + i % 90);
    return s;
}

// A DOS directory of nested 8.3 names, exactly length characters long (without
// a trailing backslash), and its path relative to the drive.
struct DeepDirectory {
    std::string dos;
    std::string relative;
};
DeepDirectory deepDirectory(std::size_t length) {
    std::string dos = "C:";
    while (dos.size() + 9 < length) dos += "\\ABCDEFGH";
    dos += "\\" + std::string(length - dos.size() - 1, 'Z');
    return {dos, dos.substr(3)};
}

std::vector<std::string> putcCalls(const RunResult& r) { return callsTo(r.callLog, "putc_user"); }

// The sprintf calls that format a node message file's path (the prompt
// output formats the language file's too).
std::vector<std::string> nodeFileFormats(const RunResult& r) {
    std::vector<std::string> formats;
    for (const std::string& call : callsTo(r.callLog, "sprintf"))
        if (call.find("node%d.ra") != std::string::npos) formats.push_back(call);
    return formats;
}

const Scenario kScenarios[] = {
    {"FromDoroz",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "Hello\r\nWorld\r\n");
     },
     std::string("Hello\nWorld\n"), {kDorozFile}, {}, {kEnter}},
    {"DorozBeforeTarnwick",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "from doroz\r\n");
         d.write(kTarnwickFile, "from tarnwick\r\n");
     },
     std::string("from doroz\n"), {kDorozFile}, {kTarnwickFile}, {kEnter}},
    {"TarnwickWhenDorozHasNone",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write("DOROZ\\NODE2.RA", "for node 2\r\n");
         d.write(kTarnwickFile, "from tarnwick\r\n");
     },
     std::string("from tarnwick\n"), {kTarnwickFile}, {"DOROZ\\NODE2.RA"}, {kEnter}},
    {"TarnwickWhenDorozDirectoryIsMissing",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         s.host.environment["DOROZ"] = "C:\\NOWHERE";
         d.write(kTarnwickFile, "from tarnwick\r\n");
     },
     std::string("from tarnwick\n"), {kTarnwickFile}, {}, {kEnter}},
    {"TarnwickAlone",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         s.host.environment.erase("DOROZ");
         d.write(kDorozFile, "not looked at\r\n");
         d.write(kTarnwickFile, "from tarnwick\r\n");
     },
     std::string("from tarnwick\n"), {kTarnwickFile}, {kDorozFile}, {kEnter}},
    {"NeitherVariableSet",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         s.host.environment.clear();
         d.write(kDorozFile, "unseen\r\n");
     },
     std::nullopt, {}, {kDorozFile}, {},
     [](const RunResult& r) {
         // Two lookups and nothing else.
         EXPECT_EQ(r.callLog, (std::vector<std::string>{"getenv(\"DOROZ\") = NULL", "getenv(\"TARNWICK\") = NULL"}));
     }},
    {"NoFileInEitherDirectory",
     [](const TempDrive& d, BbsSetup& s) { standardBbs(d, s); },
     std::nullopt, {}, {}, {},
     [](const RunResult& r) { EXPECT_EQ(callsTo(r.callLog, "access").size(), 2u); }},
    {"OnlyThisNodesFile",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         s.nodeNumber = 12;
         d.write(kDorozFile, "for node 1\r\n");
         d.write("TARNWICK\\NODE12.RA", "for node 12\r\n");
     },
     std::string("for node 12\n"), {"TARNWICK\\NODE12.RA"}, {kDorozFile}, {kEnter}},
    {"NodeNumberTooWideForADosName",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         // node10000.ra would be cut by DOS to node 1000's file.
         s.nodeNumber = 10000;
         d.write("DOROZ\\NODE1000.RA", "for node 1000\r\n");
     },
     std::nullopt, {}, {"DOROZ\\NODE1000.RA"}, {},
     [](const RunResult& r) { EXPECT_TRUE(callsTo(r.callLog, "sprintf").empty()); }},
    {"FileNotOpenable",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "locked\r\n");
         s.host.failOpenAt = 1;
     },
     std::nullopt, {}, {kDorozFile}, {},
     [](const RunResult& r) {
         ASSERT_FALSE(r.callLog.empty());
         EXPECT_EQ(r.callLog.back(), "fopen(\"C:\\\\DOROZ\\\\node1.ra\", \"r\") = NULL");
     }},
    {"EmptyFile",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "");
     },
     std::string(""), {kDorozFile}, {}, {kEnter}},
    {"LastLineWithoutLineEnd",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "one\r\ntwo");
     },
     std::string("one\ntwo"), {kDorozFile}, {}, {kEnter}},
    {"LineLongerThanOneRead",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, longLine(300) + "\r\nend\r\n");
     },
     longLine(300) + "\nend\n", {kDorozFile}, {}, {kEnter},
     [](const RunResult& r) {
         // 254 characters, then the other 46 with the line end, then "end";
         // the same again when the file is read once more before the deletion.
         const std::vector<std::string> reads = callsTo(r.callLog, "fgets");
         ASSERT_EQ(reads.size(), 8u);
         const std::string line = longLine(300);
         for (const char* file : {"FILE#1", "FILE#2"}) {
             const std::size_t at = file == std::string("FILE#1") ? 0 : 4;
             const std::string call = std::string("fgets(buf, 255, ") + file + ") = ";
             EXPECT_EQ(reads[at], call + "arg1 -> arg1=" + tarn::CallLog::quote(line.substr(0, 254)));
             EXPECT_EQ(reads[at + 1], call + "arg1 -> arg1=" + tarn::CallLog::quote(line.substr(254) + "\n"));
             EXPECT_EQ(reads[at + 3], call + "NULL");
         }
     }},
    {"ReadOnlyFile",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "read-only\r\n");
         d.setReadOnly(kDorozFile, true);
     },
     std::string("read-only\n"), {kDorozFile}, {}, {kEnter},
     [](const RunResult& r) {
         // The read-only bit is read, cleared, and then the file unlinked.
         const std::vector<std::string> modes = callsTo(r.callLog, "int86x");
         ASSERT_EQ(modes.size(), 2u);
         EXPECT_NE(modes[0].find("cx=0x0021"), std::string::npos) << modes[0];
         EXPECT_NE(modes[1].find("{ax=0x4301 cx=0x0020"), std::string::npos) << modes[1];
     }},
    {"CodesPassedThroughByteForByte",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile,
                 "\x1b[1;33mYellow\x1b[0m \x1b[2J\x1b[10;5H\r\n"
                 "\x16\x01\x0e avatar \\hY backslash \xb0\xb1\xdb\xff lone\rCR\r\n");
     },
     // ^A (0x01) is the one byte dropped; everything else reaches putc_user as it is.
     std::string("\x1b[1;33mYellow\x1b[0m \x1b[2J\x1b[10;5H\n"
                 "\x16\x0e avatar \\hY backslash \xb0\xb1\xdb\xff lone\rCR\n"),
     {kDorozFile}, {}, {kEnter}},
    {"FullKeyboardBuffer",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "full\r\n");
         s.host.keyboardBuffer.assign(15, kWaitingKey);
     },
     std::string("full\n"), {kDorozFile}, {}, std::vector<std::uint16_t>(15, kWaitingKey),
     [](const RunResult& r) {
         const std::vector<std::string> calls = tarn::test::comparableLog(r.callLog);
         ASSERT_FALSE(calls.empty());
         EXPECT_EQ(calls.back(), "int86(0x16, {ah=0x05 cx=0x000d}, buf) = 0x0501 -> {al=0x01}");
     }},
    {"OneSlotLeftInTheKeyboardBuffer",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "room\r\n");
         s.host.keyboardBuffer.assign(14, kWaitingKey);
     },
     std::string("room\n"), {kDorozFile}, {},
     [] {
         std::vector<std::uint16_t> keys(14, kWaitingKey);
         keys.push_back(kEnter);
         return keys;
     }()},
    {"DroppedControlCharacters",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         // ^A dropped; ^K without "]" dropped with the next character shown;
         // ^K ] x x x consumed whole (no prompt output in this build).
         d.write(kDorozFile, "a\x01" "b\x0b" "c\x0b]006d\x0b]017e\x0b]005f\r\n");
     },
     std::string("abcdef\n"), {kDorozFile}, {}, {kEnter}},
    {"CommandLineWithMacros",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         d.write(kDorozFile, "\x18" "door *n *M|Hello\r\n");
     },
     std::string("Hello\n"), {kDorozFile}, {}, {kEnter},
     [](const RunResult& r) {
         const std::size_t menu = firstCall(r.callLog, "menu_function");
         ASSERT_NE(menu, std::string::npos);
         EXPECT_EQ(r.callLog[menu], "menu_function(7, \"door *# *X\") = 0");
         EXPECT_LT(menu, firstCall(r.callLog, "putc_user"));
         EXPECT_EQ(callsTo(r.callLog, "menu_function").size(), 1u);
     }},
    {"CommandLineAsterisks",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         // The first asterisk of "**N" goes alone; "*x" and a final "*" stay.
         d.write(kDorozFile, "\x18**N *x *|\x18*m*|\r\n");
     },
     std::string("\n"), {kDorozFile}, {}, {kEnter},
     [](const RunResult& r) {
         EXPECT_EQ(callsTo(r.callLog, "menu_function"),
                   (std::vector<std::string>{"menu_function(7, \"**# *x *\") = 0", "menu_function(7, \"*X*\") = 0"}));
     }},
    {"CtrlXWithoutBar",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         // The "|" on the next line does not end this line's ^X.
         d.write(kDorozFile, "a\x18" "b *n\r\n|c\r\n");
     },
     std::string("a\x18" "b *n\n|c\n"), {kDorozFile}, {}, {kEnter},
     [](const RunResult& r) { EXPECT_TRUE(callsTo(r.callLog, "menu_function").empty()); }},
    {"PromptCodesCutShortByTheLineEnd",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         // ^K ] 1 2 takes the LF as its c3; ^K ] 1 and its LF end the line; the
         // last line ends inside a code.
         d.write(kDorozFile, "a\x0b]12\r\nb\x0b]1\r\nc\x0b]");
     },
     std::string("abc"), {kDorozFile}, {}, {kEnter}},
    {"DirectoryEndingInABackslashIsUsedAsItIs",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         s.host.environment["DOROZ"] = "C:\\DOROZ\\";
         d.write(kDorozFile, "doubled\r\n");
     },
     std::string("doubled\n"), {kDorozFile}, {}, {kEnter},
     [](const RunResult& r) {
         // Two backslashes in a row, which this host's DOS takes as one.
         const std::vector<std::string> formats = nodeFileFormats(r);
         ASSERT_EQ(formats.size(), 1u);
         EXPECT_NE(formats[0].find("arg1=\"C:\\\\DOROZ\\\\\\\\node1.ra\""), std::string::npos) << formats[0];
     }},
    {"DirectoryJustShortEnoughForThePath",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         // 70 characters, "\node1.ra" and the NUL fill the 80-byte path exactly.
         const DeepDirectory dir = deepDirectory(70);
         s.host.environment["DOROZ"] = dir.dos;
         d.write(dir.relative + "\\NODE1.RA", "deep\r\n");
         d.write(kTarnwickFile, "from tarnwick\r\n");
     },
     std::string("deep\n"), {deepDirectory(70).relative + "\\NODE1.RA"}, {kTarnwickFile}, {kEnter}},
    {"DirectoryTooLongForThePathCountsAsEmpty",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         const DeepDirectory dir = deepDirectory(71);
         s.host.environment["DOROZ"] = dir.dos;
         d.write(dir.relative + "\\NODE1.RA", "too deep\r\n");
         d.write(kTarnwickFile, "from tarnwick\r\n");
     },
     std::string("from tarnwick\n"), {kTarnwickFile}, {deepDirectory(71).relative + "\\NODE1.RA"}, {kEnter},
     [](const RunResult& r) {
         // Not even formatted: the first path built is the TARNWICK one.
         const std::vector<std::string> formats = nodeFileFormats(r);
         ASSERT_EQ(formats.size(), 1u);
         EXPECT_NE(formats[0].find("\"C:\\\\TARNWICK\""), std::string::npos) << formats[0];
     }},
    {"TooLongDirectoryAndNoFallback",
     [](const TempDrive& d, BbsSetup& s) {
         standardBbs(d, s);
         s.host.environment.erase("TARNWICK");
         s.host.environment["DOROZ"] = std::string(200, 'D');
     },
     std::nullopt, {}, {}, {},
     [](const RunResult& r) { EXPECT_TRUE(callsTo(r.callLog, "sprintf").empty()); }},
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class JobDelivery : public ::testing::TestWithParam<Scenario> {};

TEST_P(JobDelivery, OnBothBuilds) {
    const Scenario& scenario = GetParam();
    const BothRuns runs = runOnBothBuilds(scenario.prepare);
    ASSERT_TRUE(runsAgree(runs));
    for (const tarn::test::BuildRun* run : {&runs.native, &runs.image}) {
        SCOPED_TRACE(run->build == tarn::Build::Native ? "native" : "image");
        const RunResult& r = run->result;
        ASSERT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(r.mainResult, 0);
        for (const std::string& f : scenario.gone) EXPECT_FALSE(run->drive->exists(f)) << f;
        for (const std::string& f : scenario.left) EXPECT_TRUE(run->drive->exists(f)) << f;
        EXPECT_EQ(r.keyboardBuffer, scenario.keysAfter);
        if (!scenario.shown) {
            // No visible effect at all: nothing sent, nothing deleted, no key.
            EXPECT_EQ(r.transcript, "");
            for (const char* service : {"printf_user", "putc_user", "unlink", "int86", "fgets", "menu_function"})
                EXPECT_EQ(firstCall(r.callLog, service), std::string::npos) << service;
        } else {
            EXPECT_EQ(r.transcript, kClearScreen + *scenario.shown);
            // The clear screen goes through printf_user before any text, the
            // text one character at a time through putc_user.
            const std::size_t clear = firstCall(r.callLog, "printf_user");
            ASSERT_NE(clear, std::string::npos);
            EXPECT_EQ(r.callLog[clear], "printf_user(\"\\x1b[2J\") = 4");
            EXPECT_EQ(callsTo(r.callLog, "printf_user").size(), 1u);
            EXPECT_LT(clear, firstCall(r.callLog, "fgets"));
            EXPECT_EQ(putcCalls(r), putcLines(*scenario.shown));
            // Closed, then deleted through deleteFiles' search (the last: the size
            // is looked up before the open and after the close), then Enter pushed last.
            const std::size_t close = firstCall(r.callLog, "fclose");
            const std::size_t search = lastCall(r.callLog, "_dos_findfirst");
            const std::size_t unlink = firstCall(r.callLog, "unlink");
            ASSERT_NE(close, std::string::npos);
            ASSERT_NE(unlink, std::string::npos);
            EXPECT_LT(close, search);
            EXPECT_LT(search, unlink);
            EXPECT_NE(r.callLog[search].find(", 0x37, buf) = 0"), std::string::npos) << r.callLog[search];
            EXPECT_EQ(r.callLog[unlink].substr(r.callLog[unlink].size() - 4), " = 0");
            if (!scenario.shown->empty()) EXPECT_LT(lastCall(r.callLog, "putc_user"), close);
            // Without a language file the press-Enter prompt still waits for
            // Enter, unless a command line ran; then Enter is pushed, last.
            const bool commandRan = !callsTo(r.callLog, "menu_function").empty();
            const std::size_t wait = firstCall(r.callLog, "wait_key_in");
            EXPECT_EQ(callsTo(r.callLog, "wait_key_in"),
                      commandRan ? std::vector<std::string>{} : std::vector<std::string>{"wait_key_in(\"\\r\") = '\\r'"});
            if (!commandRan) EXPECT_LT(unlink, wait);
            // The teardown after it only frees the prompt output's storage.
            const std::vector<std::string> calls = tarn::test::comparableLog(r.callLog);
            EXPECT_TRUE(startsWith(calls.back(), "int86(0x16, {ah=0x05 cx=0x000d}, buf)")) << calls.back();
            const std::vector<std::string> interrupts = callsTo(r.callLog, "int86");
            EXPECT_EQ(std::count_if(interrupts.begin(), interrupts.end(),
                                    [](const std::string& call) { return startsWith(call, "int86(0x16"); }),
                      1);
        }
        if (scenario.extra) scenario.extra(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, JobDelivery, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jobtest
