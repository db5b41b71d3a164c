// What TWDOS refuses before it calls the plug-in: images the host would not
// load and settings it cannot use. Each ends with exit code 2 and one reason
// in the report, and the plug-in never runs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/dosbox/dosbox_fixture.h"
#include "tests/session/job_fixture.h"

namespace tarn::test {
namespace {

class TwdosSetup : public ::testing::Test {
protected:
    void SetUp() override {
        if (dosboxMissing()) GTEST_SKIP() << "dosbox is not installed";
        drive_.write("DOROZ\\node1.ra", "never shown\r\n");
    }

    DosboxResult runWith(const std::filesystem::path& image, const std::vector<std::string>& settings = {}) {
        BbsSetup setup;
        setup.host.driveC = drive_.root();
        setup.host.environment["DOROZ"] = "C:\\DOROZ";
        DosboxOptions options;
        options.twdos = DosboxRunner::builtTwdos();
        options.image = image;
        options.extraSettings = settings;
        return DosboxRunner::run(setup, options);
    }

    void expectRefused(const DosboxResult& r, const std::string& failure) {
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.failure, failure);
        EXPECT_TRUE(r.output.empty());
        EXPECT_TRUE(r.callLog.empty());
        EXPECT_TRUE(drive_.exists("DOROZ\\node1.ra"));
    }

    TempDrive drive_;
    TempDrive images_;
};

TEST_F(TwdosSetup, ImagesTheHostWouldNotLoad) {
    std::ifstream in(PluginPaths::product().image, std::ios::binary);
    const std::string product((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    images_.write("TEXT.EXE", "This is not a program at all, only text.");
    images_.write("CUT.EXE", product.substr(0, 600));
    std::string noTable = product;
    // The MZ header of the image is three paragraphs; 0x08 into the load module is hostDataSegment.
    noTable[0x30 + 0x08] = 'X';
    images_.write("NOHEADER.EXE", noTable);
    const struct {
        std::filesystem::path image;
        const char* failure;
    } cases[] = {
        {images_.hostPath("TEXT.EXE"), "image: not an MZ file (no MZ signature)"},
        {images_.hostPath("CUT.EXE"), "image: MZ header sizes do not fit the file"},
        {images_.hostPath("NOHEADER.EXE"), "image: no plug-in header (hostDataSegment does not hold \"TW\")"},
        {DosboxRunner::builtTwdos(), "image: no plug-in header (hostDataSegment does not hold \"TW\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.string());
        expectRefused(runWith(c.image), c.failure);
    }
}

TEST_F(TwdosSetup, SettingsItCannotUse) {
    const struct {
        const char* line;
        const char* failure;
    } cases[] = {
        {"bogus=1", "settings: unknown setting: bogus"},
        {"node=0", "settings: node must be 1 to 32767"},
        {"screen_length=70000", "settings: screen_length is not a 16-bit number: 70000"},
        {"keys=1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", "settings: keys: more than 15"},
        {"language=MUCHTOOLONGNAME", "settings: language is longer than 11 characters"},
        {"no equals sign", "settings: not a name=value line: no equals sign"},
        {"language=ENG\x1bLISH", "settings: a control character (byte 27) at column 13"},
        {"\x01node=1", "settings: a control character (byte 1) at column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The reason, then where: the line the settings writer appended last.
        const DosboxResult r = runWith(PluginPaths::product().image, {c.line});
        const std::string where = " (D:\\TWDOS.CFG line ";
        const std::size_t at = r.failure.find(where);
        ASSERT_NE(at, std::string::npos) << r.failure;
        expectRefused(r, c.failure + r.failure.substr(at));
        EXPECT_EQ(r.failure.back(), ')');
    }
}

// The image's shared return path, as the emulated host's tests find it:
// popl ebp, edi, esi, ebx; pop es, ds, di, si, bp; retf.
const std::string kReturnTail = "\x66\x5D\x66\x5F\x66\x5E\x66\x5B\x07\x1F\x5F\x5E\x5D\xCB";
constexpr std::size_t kReturnHeadBytes = 15;   // xor eax; xor edx; mov ss; mov esp before it
constexpr char kPopAx = 0x58;
constexpr char kNop = static_cast<char>(0x90);
constexpr char kStd = static_cast<char>(0xFD);

struct Sabotage {
    const char* name;
    std::vector<std::pair<std::ptrdiff_t, std::string>> patches;   // from the tail's first byte
    const char* detail;
};

// TWDOS checks every return as the emulated host does: an image whose return
// path gives a register back wrong fails at its init routine, and the run
// under DOS ends there with the register named.
TEST_F(TwdosSetup, AnEntryThatGivesARegisterBackWrongFailsTheRun) {
    std::ifstream in(PluginPaths::product().image, std::ios::binary);
    const std::string product((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t tail = product.find(kReturnTail);
    ASSERT_NE(tail, std::string::npos) << "the return path was not found in the image";
    const std::ptrdiff_t head = -static_cast<std::ptrdiff_t>(kReturnHeadBytes);
    const Sabotage cases[] = {
        {"DataSegment", {{9, std::string(1, kPopAx)}}, "init did not give the host its registers back: DS "},
        {"BasePointer", {{0, std::string("\x66") + kPopAx}, {12, std::string(1, kPopAx)}}, "init did not give the host its registers back: BP "},
        {"DirectionFlag", {{head + 3, std::string{kStd, kNop, kNop}}}, "init did not give the host its registers back: direction flag set"},
    };
    for (const Sabotage& c : cases) {
        SCOPED_TRACE(c.name);
        std::string patched = product;
        for (const auto& [at, bytes] : c.patches) patched.replace(tail + at, bytes.size(), bytes);
        images_.write(std::string(c.name) + ".EXE", patched);
        const DosboxResult r = runWith(images_.hostPath(std::string(c.name) + ".EXE"));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.failure.find(c.detail), std::string::npos) << r.failure;
        EXPECT_TRUE(r.callLog.empty());   // the main entry never ran
        EXPECT_TRUE(drive_.exists("DOROZ\\node1.ra"));
    }
}


// The gate loads the host's data segment before every call; an image that
// leaves its own in DS has its first host call refused, as the emulated host
// refuses it.
TEST_F(TwdosSetup, AServiceCalledWithoutTheHostsDataSegmentEndsTheRun) {
    std::ifstream in(PluginPaths::product().image, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // mov ds, cs:[hostDataSegment]  ->  nothing: DS stays the image's.
    const std::string loadDs("\x2E\x8E\x1E\x08\x00", 5);
    const std::string keepDs(loadDs.size(), kNop);
    std::size_t patched = 0;
    for (std::size_t at = image.find(loadDs); at != std::string::npos; at = image.find(loadDs, at + 1)) {
        image.replace(at, loadDs.size(), keepDs);
        ++patched;
    }
    ASSERT_GT(patched, 0u) << "the gate's load of DS was not found in the image";
    images_.write("OWNDS.EXE", image);
    const DosboxResult r = runWith(images_.hostPath("OWNDS.EXE"));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.failure.rfind("host service getenv (slot 82) called with DS = ", 0), 0u) << r.failure;
    EXPECT_NE(r.failure.find(" instead of the host's data segment "), std::string::npos) << r.failure;
    ASSERT_EQ(r.callLog.size(), 1u);
    EXPECT_EQ(r.callLog[0], "getenv() !! " + r.failure);
    EXPECT_TRUE(drive_.exists("DOROZ\\node1.ra"));
}

}  // namespace
}  // namespace tarn::test
