// The image started as a DOS program: its banner byte for byte and exit code 1,
// under the emulator's DOS, through `tarnhost dos`, and under DOSBox (headless).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/core/Guest.h"
#include "host/emu/DosRunner.h"
#include "host/session/Session.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {
namespace {

// Ends in CR LF as the program writes it; the tests compare bytes, so a lone LF would fail them.
const std::string kBanner = "Tarnwick SDK 2.15\r\n";
constexpr int kBannerExitCode = 1;

// Opens in binary so that CR LF reaches the comparison unchanged. A file that cannot be opened
// gives an empty string, not an exception, so a missing output shows up as a failed comparison.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Single quotes keep blanks and shell characters in a path literal; the path itself must hold no
// single quote, which would end the quoting early.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(ImageDosEntry, EmulatorPrintsTheBannerAndExitsWithOne) {
    for (const auto& image : {PluginPaths::product().image, PluginPaths::probe().image}) {
        SCOPED_TRACE(image.string());
        const DosRunResult r = runDosEntry(image);
        EXPECT_EQ(r.output, kBanner);
        EXPECT_EQ(r.exitCode, kBannerExitCode);
    }
}

TEST(ImageDosEntry, EmulatorRefusesWhatIsNoMzFile) {
    TempDrive drive;
    drive.write("NOTMZ.EXE", "This is not a program at all, only text.");
    drive.write("SHORT.EXE", "MZ");
    // Three different refusals: a file without the MZ signature, one that has the signature but
    // ends after those two bytes, and a name that was never written to the drive.
    for (const char* name : {"NOTMZ.EXE", "SHORT.EXE", "ABSENT.EXE"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(runDosEntry(drive.hostPath(name)), HostFault);
    }
}

TEST(ImageDosEntry, TarnhostDosPrintsWhatTheProgramPrintedAndEndsWithItsCode) {
    TempDrive drive;
    const std::filesystem::path out = drive.hostPath("out.txt");
    const std::filesystem::path err = drive.hostPath("err.txt");
    const std::string command = quoted(TW_TEST_TARNHOST) + " dos " + quoted(PluginPaths::product().image) + " >" +
                                quoted(out) + " 2>" + quoted(err);
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code: on Linux an exit with 1 comes back as
    // 256. WEXITSTATUS means something only once WIFEXITED holds, hence the ASSERT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kBannerExitCode);
    EXPECT_EQ(readAll(out), kBanner);
    // The exit code line goes to standard error, so standard output holds the banner alone.
    EXPECT_EQ(readAll(err), "exit code 1\n");
}

TEST(ImageDosEntry, TarnhostDosReportsAFileItCannotRun) {
    TempDrive drive;
    drive.write("NOTMZ.EXE", "plain text");
    const std::filesystem::path err = drive.hostPath("err.txt");
    const std::string command = quoted(TW_TEST_TARNHOST) + " dos " + quoted(drive.hostPath("NOTMZ.EXE")) +
                                " >/dev/null 2>" + quoted(err);
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    // A program that runs also ends with a code other than 0 here (the banner's is 1), so only
    // this message tells a refusal from a run.
    EXPECT_NE(readAll(err).find("not an MZ file"), std::string::npos) << readAll(err);
}

// DOSBox keeps its own exit status, so the batch file redirects the program's
// output (INT 21h function 09h goes to standard output) and writes the
// ERRORLEVEL to a file; IF ERRORLEVEL n means "at least n".
TEST(ImageDosEntry, DosboxPrintsTheBannerAndReportsErrorlevelOne) {
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
    TempDrive drive;
    std::filesystem::copy_file(PluginPaths::product().image, drive.hostPath("NODEMSG.EXE"));
    // The higher level is tested first: code 1 fails the test for 2 and jumps to ONE, while code 3
    // jumps to MORE. With the order reversed, 3 would be written as 1.
    drive.write("RUN.BAT",
                "@echo off\r\n"
                "NODEMSG.EXE > OUT.TXT\r\n"
                "IF ERRORLEVEL 2 GOTO MORE\r\n"
                "IF ERRORLEVEL 1 GOTO ONE\r\n"
                "echo 0 > LEVEL.TXT\r\n"
                "GOTO END\r\n"
                ":MORE\r\n"
                "echo 2+ > LEVEL.TXT\r\n"
                "GOTO END\r\n"
                ":ONE\r\n"
                "echo 1 > LEVEL.TXT\r\n"
                ":END\r\n");
    drive.write("dosbox.conf",
                "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                "[cpu]\ncycles=max\n[dos]\nkeyboardlayout=none\n");
    // timeout: a DOSBox that never reaches "exit" must not hang the tests.
    const std::string command = "cd " + quoted(drive.root()) +
                                " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf dosbox.conf"
                                " -c 'mount c " + drive.root().string() + "' -c 'c:' -c 'call RUN.BAT' -c 'exit'"
                                " >dosbox.log 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << readAll(drive.hostPath("dosbox.log"));
    // 124 is the status timeout gives when it had to stop the command.
    ASSERT_NE(WEXITSTATUS(status), 124) << "DOSBox did not finish";
    ASSERT_TRUE(drive.exists("OUT.TXT")) << readAll(drive.hostPath("dosbox.log"));
    EXPECT_EQ(drive.read("OUT.TXT"), kBanner);
    // Compared without a blank before the CR LF, although the batch line has one before its
    // redirection sign.
    EXPECT_EQ(drive.read("LEVEL.TXT"), "1\r\n");
}

}  // namespace
}  // namespace tarn::test
