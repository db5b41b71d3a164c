// Every host service the plug-in uses, reached through the gate of each build
// and answered as the DOS C library does: the probe's host job prints each
// answer, both builds must print the same, and what they print is checked.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "host/core/handlers/ServiceSignatures.h"
#include "tests/probe/ProbeHostCases.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/session/host_audit_fixture.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test {
namespace {

using namespace probe;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

BothRuns audit(std::int16_t job) { return runOnBothBuilds(auditDrive, PluginPaths::probe(), kProbeHost, job); }

TEST(HostServices, FileServicesKeepTheCLibraryContracts) {
    const BothRuns runs = audit(kFileServices);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript,
              joined({
                  "fopen r: yes",
                  "setvbuf: 0",
                  "fgets text: [one\n] same=yes",           // CR LF read as LF in text mode
                  "fgetc: 116",
                  "fread text: 5 [wo\nth]",                 // fread converts too
                  "fgets short: [ree] null=no",             // size - 1 characters
                  "fgets at end: null=yes untouched=[#######] feof=1",
                  "fgetc at end: -1",
                  "fseek set 2: 0",
                  "fgetc: 101 feof=0",                      // a seek clears end-of-file
                  "fseek before start: -1",
                  "fseek end -2: 0 fgetc: 10",              // the last CR LF, as LF
                  "fclose: 0",
                  "fopen rb, other case: yes",              // names are case-insensitive
                  "fgets binary: [one\r\n]",                // binary mode keeps the CR
                  "fopen missing: yes",
                  "fopen bad mode: yes",
                  "fopen directory: yes",
                  "fopen read-only for writing: yes",
              }));
    EXPECT_EQ(runs.image.result.transcript.find("three\rfour"), std::string::npos);
}

TEST(HostServices, DosServicesFindDeleteAndTestFilesAsDosDoes) {
    const BothRuns runs = audit(kDosServices);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript,
              joined({
                  "hide: carry=0",
                  "make a directory: carry=1",
                  // name/attribute/size; hidden entries and directories only when asked for
                  "find C:\\AUDIT\\*.* 0: GONE.TXT/20/3 LOCKED.TXT/21/1 TEXT.TXT/20/22 end=18",
                  "find C:\\AUDIT\\*.* 2: GONE.TXT/20/3 HIDDEN.TXT/2/1 LOCKED.TXT/21/1 TEXT.TXT/20/22 end=18",
                  "find C:\\AUDIT\\*.* 16: ./10/0 ../10/0 GONE.TXT/20/3 HIDDEN.TXT/2/1 LOCKED.TXT/21/1 SUB/10/0 "
                  "TEXT.TXT/20/22 end=18",
                  "find C:\\AUDIT\\T?XT.* 0: TEXT.TXT/20/22 end=18",
                  "find C:\\AUDIT\\NONE.* 0: end=18",       // no more files
                  "find C:\\NOWHERE\\*.* 0: end=3",         // path not found
                  "access exists: 0",
                  "access missing: -1",
                  "access read-only for writing: -1",
                  "access directory: 0",
                  "unlink read-only: -1",
                  "unlink missing: -1",
                  "unlink directory: -1",
                  "unlink: 0 then access: -1",
                  "get attributes: cx=21 carry=0",
                  "set attributes: carry=0 then unlink: 0", // no longer read-only
                  "attributes of a missing file: ax=2 carry=1",
                  "\x1b[3;7Hcursor: row=2 column=6",        // BIOS rows and columns from 0
                  "stored key: al=0",
              }));
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        EXPECT_FALSE(run->drive->exists("AUDIT\\GONE.TXT"));
        EXPECT_FALSE(run->drive->exists("AUDIT\\LOCKED.TXT"));
        EXPECT_TRUE(run->drive->exists("AUDIT\\TEXT.TXT"));
        EXPECT_EQ(run->result.keyboardBuffer, (std::vector<std::uint16_t>{0x1C0D}));
    }
}

TEST(HostServices, StringAndMemoryServicesKeepTheCLibraryContracts) {
    const BothRuns runs = audit(kStringServices);
    ASSERT_TRUE(runsAgree(runs));
    EXPECT_EQ(runs.image.result.transcript,
              joined({
                  "long_mul: 300000 -42",
                  // each character, then isdigit, isxdigit and toupper of it
                  "isdigit isxdigit toupper: 7117 a01A F01F c01C g00G q00Q 1111",
                  "atoi: -42 17 0 4464",                    // the host's int is 16 bits
                  // results as offsets in the first argument, -1 for null
                  "strcpy strcat: 0 0 [abcdef] strlen: 6",
                  "strchr: 1 -1 5 strrchr: 3 -1 strstr: 2 -1",   // NUL finds the terminator
                  "strupr: 0 [MIXED 9]",
                  "strtok: [one]@2 [two]@7 [three]@11 -1",
                  "memmove: 1 [aabcdf] memcpy: 0 [XYbcdf]",
                  "sprintf: [-5|65535|beef|BEEF|Z|str|-100000|   42|42   |00042|ab|%]",
                  "formats: [+7|0XBEEF|   5|6  |ab||0000000000000000000000000000000001|  x|(null)]",
                  "getenv: [C:\\VALUE] 1 1",                // names as SET stored them: upper case
                  "malloc: 0 1",                            // malloc(0) gives null
              }));
    EXPECT_EQ(runs.native.result.hostHeapOutstanding, 0);
}

TEST(HostServices, UserServicesDrawOnTheCallersScreen) {
    const BothRuns runs = audit(kUserServices);
    ASSERT_TRUE(runsAgree(runs));
    const std::vector<std::string>& screen = runs.image.result.screen;
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[0], "cleared");
    EXPECT_EQ(screen[3], "    colour");
    EXPECT_EQ(screen[5], "to!");   // cleared from column 3, then '!'
    EXPECT_EQ(screen[6], "menu 7: 0 menu 60: 0");
    EXPECT_EQ(screen[7], "after delay");
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        EXPECT_EQ(run->result.menuCalls, (std::vector<MenuCall>{{7, "*X command"}, {60, "NAME"}}));
        EXPECT_EQ(run->result.delays, (std::vector<std::int32_t>{100}));
    }
    // Bright yellow on blue, then grey on black again.
    EXPECT_NE(runs.image.result.transcript.find("\x1b[0;1;33;44mcolour\x1b[0;37;40m"), std::string::npos);
}

// The name a log line starts with, after the heap mark.
std::string serviceName(std::string line) {
    const std::string heapMark = "[heap] ";
    if (line.rfind(heapMark, 0) == 0) line = line.substr(heapMark.size());
    return line.substr(0, line.find('('));
}

TEST(HostServices, EveryServiceIsReachedThroughBothGatesAndLoggedWithoutAddresses) {
    std::set<std::string> reached[2];
    // A raw address would show as a long hexadecimal number; registers have four digits.
    const std::regex address("0x[0-9a-fA-F]{5,}");
    auto collect = [&](const BothRuns& runs) {
        EXPECT_TRUE(runsAgree(runs));
        for (const BuildRun* run : {&runs.native, &runs.image}) {
            for (const std::string& line : run->result.callLog) {
                reached[run->build == Build::Native ? 0 : 1].insert(serviceName(line));
                EXPECT_FALSE(std::regex_search(line, address)) << line;
            }
        }
    };
    for (std::int16_t job : {kFileServices, kDosServices, kStringServices, kUserServices}) collect(audit(job));
    const auto withKeys = [](const TempDrive&, BbsSetup& setup) { setup.host.keys = {{'Y', 0}, {'a', 0}}; };
    collect(runOnBothBuilds(withKeys, PluginPaths::probe(), kProbeHost, kWaitKeys, 1));
    collect(runOnBothBuilds(withKeys, PluginPaths::probe(), kProbeHost, kPeekKeys, 1));

    std::set<std::string> provided;
    for (int slot = 0; slot < 256; ++slot)
        if (const ServiceSignature* s = signatureOf(static_cast<std::uint8_t>(slot))) provided.emplace(s->name);
    EXPECT_EQ(provided.size(), 42u);
    EXPECT_EQ(reached[0], provided);
    EXPECT_EQ(reached[1], provided);
}

}  // namespace
}  // namespace tarn::test
