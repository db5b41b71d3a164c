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
        setup.driveC = drive_.root();
        setup.environment["DOROZ"] = "C:\\DOROZ";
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

}  // namespace
}  // namespace tarn::test
