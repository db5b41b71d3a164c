// Bad files, as tables, through the product on both builds: node message files
// and the display file a prompt shows, with NUL bytes, a line longer than
// 64 KiB, every byte value and binary garbage. Each run ends as the host
// expects (0, its registers, no file open, its heap balanced), the two builds
// agree, and the node message is read to its end and deleted. A read past a
// buffer faults the image in the emulator and fails the native build under ASan.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/session/example_bbs_fixture.h"

namespace tarn::test {
namespace {

using examplebbs::kMessagePath;

std::string everyByteValue() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::string reversed(const std::string& bytes) { return std::string(bytes.rbegin(), bytes.rend()); }

std::string garbage(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

constexpr std::size_t kPastSixtyFourKiB = 70000;
constexpr char kEndMark[] = "end of the bad file";

struct BadFile {
    const char* name;
    std::string bytes;   // ends in kEndMark when the whole file is plain text to the caller
    bool endShown;       // the caller sees kEndMark
};

const BadFile kBadFiles[] = {
    {"NulBytes", std::string("before\0after\r\n\0\0\0\r\n", 20) + kEndMark, false},
    {"LineLongerThan64KiB", std::string(kPastSixtyFourKiB, 'x') + "\r\n" + kEndMark, true},
    {"LineOf64KiBWithoutLineEnd", std::string(65536, 'y') + kEndMark, true},
    {"EveryByteValue", everyByteValue() + "\r\n" + kEndMark, false},
    {"EveryByteValueTwiceBackwards", reversed(everyByteValue()) + everyByteValue() + kEndMark, false},
    {"BinaryGarbage", garbage(8192, 7) + "\r\n" + kEndMark, false},
    {"CarriageReturnsOnly", std::string(3000, '\r') + kEndMark, true},
    {"Empty", "", false},
};

enum class Where { NodeMessage, DisplayFile };

struct BadFileCase {
    const BadFile* file;
    Where where;
};

std::string caseName(const ::testing::TestParamInfo<BadFileCase>& info) {
    return std::string(info.param.where == Where::NodeMessage ? "NodeMessage" : "DisplayFile") + info.param.file->name;
}

class BadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFiles, EndAsTheHostExpectsAlikeOnBothBuilds) {
    const BadFileCase& c = GetParam();
    const BothRuns runs = runOnBothBuilds([&c](const TempDrive& drive, BbsSetup& setup) {
        if (c.where == Where::NodeMessage) {
            examplebbs::prepare(drive, setup, &c.file->bytes);
        } else {
            examplebbs::prepare(drive, setup);
            // The closing prompt shows BULLETIN in the caller's best variant, ANSI
            // here; without pausing, so that a long file needs no answers.
            drive.write("TXT\\BULLETIN.ANS", c.file->bytes);
            setup.userFlags = host::USER_ANSI;
            // Garbage holds many a code that waits for Enter: the caller has Enter to give.
            for (int i = 0; i < 200; ++i) setup.host.keys.push_back({static_cast<std::uint16_t>('\r'), 0});
        }
    });
    EXPECT_TRUE(runsAgree(runs));
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        SCOPED_TRACE(run->build == Build::Native ? "native" : "image");
        EXPECT_TRUE(run->result.ok) << run->result.failure;
        EXPECT_EQ(run->result.mainResult, 0);
        EXPECT_TRUE(run->result.entryCheck.registersRestored) << run->result.entryCheck.detail;
        EXPECT_EQ(run->result.hostHeapOutstanding, 0);
        EXPECT_EQ(run->result.filesOpen, 0u);
        EXPECT_FALSE(run->drive->exists(kMessagePath));
        if (c.file->endShown) EXPECT_NE(run->result.transcript.find(kEndMark), std::string::npos);
    }
}

std::vector<BadFileCase> allCases() {
    std::vector<BadFileCase> cases;
    for (Where where : {Where::NodeMessage, Where::DisplayFile})
        for (const BadFile& file : kBadFiles) cases.push_back({&file, where});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tables, BadFiles, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace tarn::test
