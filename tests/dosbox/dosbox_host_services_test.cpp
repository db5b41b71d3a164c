// TWDOS's services against the stand-in host's, through the probe image's host
// job: the same answers printed to the caller, the same host calls logged.
// Where DOS itself answers otherwise (DOSBox's file attributes, directory order,
// the local BIOS cursor), the test says so.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/dosbox/dosbox_fixture.h"
#include "tests/probe/ProbeHostCases.h"
#include "tests/probe/ProbeJobs.h"
#include "tests/session/job_fixture.h"

namespace tarn::test {
namespace {

using namespace probe;

void auditDrive(const TempDrive& drive, BbsSetup& setup) {
    drive.write("AUDIT\\TEXT.TXT", "one\r\ntwo\r\nthree\rfour\r\n");
    drive.write("AUDIT\\LOCKED.TXT", "x");
    drive.write("AUDIT\\GONE.TXT", "bye");
    drive.write("AUDIT\\HIDDEN.TXT", "h");
    drive.makeDirectory("AUDIT\\SUB");
    setup.host.environment["AUDIT_VALUE"] = "C:\\VALUE";
}

DosAndStandIn audit(std::int16_t job, std::int16_t argument = 0, const Prepare& more = nullptr) {
    return runUnderDosAndStandIn(
        [more](const TempDrive& drive, BbsSetup& setup) {
            auditDrive(drive, setup);
            if (more) more(drive, setup);
        },
        PluginPaths::probe(), kProbeHost, job, argument);
}

class DosboxHostServices : public ::testing::Test {
protected:
    void SetUp() override {
        if (dosboxMissing()) GTEST_SKIP() << "dosbox is not installed";
    }
};

TEST_F(DosboxHostServices, FileStringAndUserServicesAnswerAsTheStandInDoes) {
    for (std::int16_t job : {kFileServices, kStringServices, kUserServices}) {
        SCOPED_TRACE("host probe case " + std::to_string(job));
        const DosAndStandIn runs = audit(job);
        EXPECT_TRUE(dosAgreesWithStandIn(runs));
    }
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

// DOSBox's drives keep no read-only or hidden attribute (function 43h sets
// nothing, every file is plain archive), list directories first and give them
// the host's size; so those answers differ from the stand-in's by nature. The
// rest must be the same.
TEST_F(DosboxHostServices, DosServicesAnswerAsTheStandInDoesWhereDosboxKeepsTheSameFiles) {
    const DosAndStandIn runs = audit(kDosServices, 0, [](const TempDrive& drive, BbsSetup&) {
        drive.setReadOnly("AUDIT\\LOCKED.TXT", true);
    });
    const DosboxResult& dos = runs.dos.result;
    ASSERT_TRUE(dos.finished);
    ASSERT_EQ(dos.exitCode, 0) << dos.failure;
    const std::vector<std::string> underDos = linesOf(dos.output);
    const std::vector<std::string> standIn = linesOf(runs.standIn.result.transcript);
    const std::vector<std::string> same = {
        "hide: carry=0",
        "find C:\\AUDIT\\T?XT.* 0: TEXT.TXT/20/22 end=18",
        "find C:\\AUDIT\\NONE.* 0: end=18",
        "find C:\\NOWHERE\\*.* 0: end=3",
        "access exists: 0",
        "access missing: -1",
        "access directory: 0",
        "unlink missing: -1",
        "unlink directory: -1",
        "unlink: 0 then access: -1",
        "attributes of a missing file: ax=2 carry=1",
        "stored key: al=0",
    };
    for (const std::string& line : same) {
        SCOPED_TRACE(line);
        EXPECT_EQ(std::count(standIn.begin(), standIn.end(), line), 1);
        EXPECT_EQ(std::count(underDos.begin(), underDos.end(), line), 1);
    }
    // What DOSBox does with attributes: nothing is read-only, so the
    // read-only file can be opened for writing and deleted.
    EXPECT_EQ(std::count(underDos.begin(), underDos.end(), "access read-only for writing: 0"), 1);
    EXPECT_EQ(std::count(underDos.begin(), underDos.end(), "unlink read-only: 0"), 1);
    EXPECT_FALSE(runs.dos.drive->exists("AUDIT\\GONE.TXT"));
    EXPECT_FALSE(runs.dos.drive->exists("AUDIT\\LOCKED.TXT"));
    EXPECT_TRUE(runs.dos.drive->exists("AUDIT\\TEXT.TXT"));
    EXPECT_EQ(dos.keyboardBuffer, (std::vector<std::uint16_t>{0x1C0D}));
}

TEST_F(DosboxHostServices, KeysComeFromTheBiosBufferAndNoneLeftIsAHangUp) {
    const auto withKeys = [](const TempDrive&, BbsSetup& setup) { setup.host.keys = {{'x', 0}, {'y', 0}, {'n', 0}}; };
    EXPECT_TRUE(dosAgreesWithStandIn(audit(kWaitKeys, 2, withKeys)));
    EXPECT_TRUE(dosAgreesWithStandIn(audit(kPeekKeys, 4, withKeys)));

    const DosAndStandIn hungUp = audit(kWaitKeys, 1);
    const DosboxResult& dos = hungUp.dos.result;
    ASSERT_TRUE(dos.finished);
    EXPECT_EQ(dos.exitCode, 3);
    EXPECT_NE(dos.failure.find("the caller hung up"), std::string::npos) << dos.failure;
    ASSERT_FALSE(dos.callLog.empty());
    EXPECT_EQ(dos.callLog.back().rfind("wait_key_in(\"YN\") !! wait_key_in: the caller hung up", 0), 0u) << dos.callLog.back();
    EXPECT_FALSE(hungUp.standIn.result.ok);

    // The keys a wait skipped before the caller hung up show in its log line.
    const DosAndStandIn skipped = audit(kWaitKeys, 1, [](const TempDrive&, BbsSetup& setup) { setup.host.keys = {{'x', 0}}; });
    ASSERT_FALSE(skipped.dos.result.callLog.empty());
    EXPECT_EQ(skipped.dos.result.callLog.back(),
              "wait_key_in(\"YN\") -> skipped 'x' !! wait_key_in: the caller hung up: no keys left in the BIOS keyboard "
              "buffer");
}

// A wanted letter takes the key of either case, and nothing but letters: '`'
// and '{' lie beside the letters as '@' and '[' do, and are not those.
TEST_F(DosboxHostServices, AWaitTakesEitherCaseOfALetterAndNothingElse) {
    const DosAndStandIn runs = audit(kWaitKeysOfCase, 4, [](const TempDrive&, BbsSetup& setup) {
        setup.host.keys = {{'`', 0}, {'{', 0}, {'Y', 0}, {'z', 0}, {'@', 0}, {'[', 0}};
    });
    EXPECT_TRUE(dosAgreesWithStandIn(runs));
    EXPECT_EQ(runs.standIn.result.transcript, "key Y\nkey z\nkey @\nkey [\ndone\n");
    EXPECT_EQ(jobtest::callsTo(runs.dos.result.callLog, "wait_key_in"),
              (std::vector<std::string>{"wait_key_in(\"@[yZ\") = 'Y' -> skipped '`' '{'", "wait_key_in(\"@[yZ\") = 'z'",
                                        "wait_key_in(\"@[yZ\") = '@'", "wait_key_in(\"@[yZ\") = '['"}));
}

// Calls the host refuses end the run under DOS as in the stand-in, with the
// call in the log and the reason in the report.
TEST_F(DosboxHostServices, CallsTheHostRefusesEndTheRun) {
    struct Case {
        std::int16_t job;
        std::int16_t argument;
        const char* logStart;
        const char* failure;
    };
    const Case cases[] = {
        {kUnknownSlot, 200, "slot200() !! ", "the plug-in called service slot 200, which the host does not provide"},
        {kNullString, 0, "strlen(NULL) !! ", "strlen: a null pointer where a string is needed"},
        {kNotAFile, 0, "fgetc(ptr) !! ", "fgetc: not an open FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logStart);
        const DosAndStandIn runs = audit(c.job, c.argument);
        const DosboxResult& dos = runs.dos.result;
        ASSERT_TRUE(dos.finished);
        EXPECT_EQ(dos.exitCode, 3);
        EXPECT_EQ(dos.failure, c.failure);
        ASSERT_FALSE(dos.callLog.empty());
        EXPECT_EQ(dos.callLog.back().rfind(c.logStart, 0), 0u) << dos.callLog.back();
        EXPECT_FALSE(runs.standIn.result.ok);
        // Everything before the refused call agrees.
        std::vector<std::string> standIn = withDosDifferencesMasked(runs.standIn.result.callLog);
        std::vector<std::string> underDos = withDosDifferencesMasked(dos.callLog);
        standIn.pop_back();
        underDos.pop_back();
        EXPECT_EQ(lineDiff(standIn, underDos, "stand-in", "DOS"), "");
    }
}

}  // namespace
}  // namespace tarn::test
