// The runtime probe on both builds through the session API: every argument and
// result shape through the gate, pluginExit from depth, the pure-virtual
// handler, the heap running out, the list runners on lists of the probe's own,
// and bad calls that end the run. The two builds must agree on everything the
// caller and the host saw, and the image must give the host its registers back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/image/RuntimeProbe.h"

namespace tarn::test {
namespace {

using namespace runtimeprobe;

BothRuns runProbe(std::int16_t which, std::int16_t argument = 0) {
    return runOnBothBuilds(prepare, PluginPaths::probe(), kJob, which, argument);
}

// A run that ended normally: 0 to the host and, on the image, its registers back.
void expectCleanReturn(const BothRuns& runs) {
    for (const BuildRun* run : {&runs.native, &runs.image}) {
        SCOPED_TRACE(run->build == Build::Native ? "native" : "image");
        EXPECT_TRUE(run->result.ok) << run->result.failure;
        EXPECT_EQ(run->result.mainResult, 0);
        EXPECT_TRUE(run->result.entryCheck.registersRestored) << run->result.entryCheck.detail;
    }
}

bool logHas(const RunResult& r, const std::string& line) {
    return std::find(r.callLog.begin(), r.callLog.end(), line) != r.callLog.end();
}

struct TranscriptCase {
    const char* name;
    Case which;
    const char* transcript;
};
void PrintTo(const TranscriptCase& c, std::ostream* out) { *out << c.name; }

class RuntimeProbeTranscript : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(RuntimeProbeTranscript, BothBuildsAnswerAsTheCLibraryDoes) {
    const BothRuns runs = runProbe(GetParam().which);
    EXPECT_TRUE(runsAgree(runs));
    expectCleanReturn(runs);
    EXPECT_EQ(runs.native.result.transcript, GetParam().transcript);
    EXPECT_EQ(runs.image.result.transcript, GetParam().transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeProbeTranscript,
    ::testing::Values(
        TranscriptCase{"Words", kGateWords,
                       "7 digit=1 hex=1 upper=7\n"
                       "x digit=0 hex=0 upper=X\n"
                       "F digit=0 hex=1 upper=F\n"
                       "g digit=0 hex=0 upper=G\n"
                       "atoi [0]=0\n"
                       "atoi [-1234]=-1234\n"
                       "atoi [32767]=32767\n"
                       "atoi [-32768]=-32768\n"
                       "atoi [  42x]=42\n"
                       "strlen=16\n"},
        // Products that need all 32 bits, negative factors, and the wrap of a product past 32 bits.
        TranscriptCase{"Longs", kGateLongs,
                       "70000*3=210000\n"
                       "-70000*3=-210000\n"
                       "74565*256=19088640\n"
                       "-1*-1=1\n"
                       "65536*65536=0\n"
                       "-32768*65537=2147450880\n"},
        // Pointer results come back as offsets into the buffer passed in: on the stack,
        // in static data and on the heap.
        TranscriptCase{"OwnPointers", kGateOwnPointers,
                       "strcat=0 [Node message one] len=16\n"
                       "strchr m=5 z=-1\n"
                       "strrchr e=15\n"
                       "strstr ess=6 one!=-1\n"
                       "strupr=0 [NODE MESSAGE ONE]\n"
                       "memcpy=0 [0123456789]\n"
                       "memmove up=2 [0101234589]\n"
                       "memmove down [1234534589]\n"
                       "token 0 [a]\n"
                       "token 2 [bb]\n"
                       "token 6 [ccc]\n"
                       "heap [on the heap] strchr=3\n"},
        TranscriptCase{"HostPointers", kGateHostPointers,
                       "getenv set=1 unset=1\n"
                       "host string [host text]\n"
                       "first byte h, fourth t\n"
                       "strcpy from host [host text]\n"
                       "copyString 5 -> 4 [host]\n"
                       "malloc=1\n"
                       "node 1 language [ENGLISH] lines 25 flags 2002\n"
                       "system [C:\\SYS\\] directory7 [C:\\D7\\]\n"
                       "config [C:\\CFG\\]\n"},
        TranscriptCase{"Varargs", kGateVarargs,
                       "-12345|Q|54321|beef|-1234567|ours|host text\n"
                       "<2147483647>-32768\n"
                       "65535 0 -2147483648\n"
                       "sprintf 12 [7-100000-x-y]\n"
                       "no values\n"},
        // Seeks past 64 KiB and back by more than 64 KiB read the bytes DATA.BIN has there;
        // the BIOS cursor is on the row the caller's screen has reached.
        TranscriptCase{"Files", kGateFiles,
                       "fopen text=1\n"
                       "setvbuf=0\n"
                       "line [first line\n]line [second\n]feof=1\n"
                       "fclose=0\n"
                       "fopen data=1\n"
                       "fread=16 first 0 last 105\n"
                       "fseek 65537=0 byte 7\n"
                       "fseek -3 end=0 byte 12\n"
                       "fseek -65536 cur=0 byte 19\n"
                       "fseek -70000 cur=-1\n"
                       "fopen missing=1\n"
                       "found [.] attr 10 size 0\n"
                       "found [..] attr 10 size 0\n"
                       "found [DATA.BIN] attr 20 size 70000\n"
                       "found [GONE.TMP] attr 20 size 1\n"
                       "found [TEXT.TXT] attr 20 size 20\n"
                       "access text=0 missing=-1\n"
                       "unlink=0 again=-1\n"
                       "cursor row 20 column 0\n"
                       "attributes 20 carry 0\n"},
        // No line end, and nothing after it: the handler ends the run.
        TranscriptCase{"PureVirtual", kPureVirtual, "Pure virtual function called."},
        TranscriptCase{"HeapRunsOut", kHeapExhaustion,
                       "ran out=1 at least 8=1 constructed all=1\n"
                       "intact=1\n"
                       "usable again=1\n"
                       "oversized null=1\n"},
        // Start-up: lowest priority first, equal ones in array order, 255 included, the
        // pre-marked D skipped. Exit: highest first, equal ones last first, 0 included.
        // Constructors last to first, destructors first to last, nulls skipped.
        TranscriptCase{"Lists", kLists,
                       "startup G\nstartup B\nstartup E\nstartup A\nstartup C\nstartup F\nstartup marked 7\n"
                       "exit F\nexit C\nexit A\nexit E\nexit B\nexit G\nexit marked 7\n"
                       "constructor C\nconstructor B\nconstructor A\n"
                       "destructor D\ndestructor E\ndestructor F\n"
                       "lists done\n"}),
    [](const ::testing::TestParamInfo<TranscriptCase>& info) { return info.param.name; });

TEST(RuntimeProbe, CallerServicesCarryTheirArgumentsAndResults) {
    const BothRuns runs = runProbe(kGateCaller);
    EXPECT_TRUE(runsAgree(runs));
    expectCleanReturn(runs);
    const RunResult& image = runs.image.result;
    for (const char* line : {"putc_user('A') = 'A'", "putc_user('\\xe9') = '\\xe9'", "gotoxy_user(10, 5)",
                             "setcolor_user(0x1e)", "clreol_user()", "peek_key() = 'N'", "wait_key_in(\"YN\") = 'y'",
                             "menu_function(7, \"probe command\") = 0", "delay(100)"}) {
        EXPECT_TRUE(logHas(image, line)) << line;
    }
    // A char above 0x7F goes out sign-extended and arrives as its one byte.
    EXPECT_EQ(image.transcript.substr(0, 2), "A\xe9");
    EXPECT_NE(image.transcript.find("peek 78\nkey 121\nmenu 0\nafter delay\n"), std::string::npos) << image.transcript;
}

class RuntimeProbeExit : public ::testing::TestWithParam<std::int16_t> {};

TEST_P(RuntimeProbeExit, PluginExitFromDepthReturnsZeroAndUnwindsNothing) {
    const std::int16_t depth = GetParam();
    const BothRuns runs = runProbe(kExitFromDepth, depth);
    EXPECT_TRUE(runsAgree(runs));
    expectCleanReturn(runs);
    std::string expected;
    for (int level = 1; level <= depth; ++level) expected += "down " + std::to_string(level) + "\n";
    expected += "exit at " + std::to_string(depth) + "\n";
    // No "destroyed", "back at" or "not reached": nothing ran after the exit.
    EXPECT_EQ(runs.image.result.transcript, expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, RuntimeProbeExit, ::testing::Values(1, 12, 60));

TEST(RuntimeProbe, DeeperExitsUseMoreOfTheImageStack) {
    const BothRuns shallow = runProbe(kExitFromDepth, 12);
    const BothRuns deep = runProbe(kExitFromDepth, 60);
    // Every level keeps at least its 32-byte buffer on our stack.
    EXPECT_GE(deep.image.result.figures.stackHighWater, shallow.image.result.figures.stackHighWater + 48 * 32);
}

TEST(RuntimeProbe, InstructionsAreCountedInsideTheImageOnRequest) {
    auto instructions = [](std::int16_t depth, bool count) {
        return runOnBuild(
                   Build::Image,
                   [count](const TempDrive& drive, BbsSetup& setup) {
                       prepare(drive, setup);
                       setup.countInstructions = count;
                   },
                   PluginPaths::probe(), kJob, kExitFromDepth, depth)
            .result.figures.instructions;
    };
    const std::uint64_t shallow = instructions(12, true);
    const std::uint64_t deep = instructions(60, true);
    EXPECT_GT(shallow, 0u);
    // Each further level runs at least a call, a return-address push and a host call's packing.
    EXPECT_GE(deep, shallow + 48 * 10);
    EXPECT_EQ(instructions(60, false), 0u);
}

TEST(RuntimeProbe, TheHeapThatRanOutWasTheImagesOwn) {
    const BothRuns runs = runProbe(kHeapExhaustion);
    // At least eight 1000-byte blocks were live at once in the image's segment.
    EXPECT_GE(runs.image.result.figures.heapHighWater, 8u * 1000u);
    EXPECT_LT(runs.image.result.figures.heapHighWater, 0x10000u);
}

class RuntimeProbeLoad : public ::testing::TestWithParam<Build> {};

// pluginExit and the pure-virtual handler leave the plug-in ready for the next
// main entry call of the same load.
TEST_P(RuntimeProbeLoad, MainEntryWorksAgainAfterEveryKindOfEnding) {
    TempDrive drive;
    BbsSetup setup;
    setup.host.driveC = drive.root();
    prepare(drive, setup);
    setup.host.driveC = drive.root();
    Session session(setup, GetParam(), PluginPaths::probe());
    session.load();
    struct Call {
        Case which;
        std::int16_t argument;
        const char* transcriptEnd;
    };
    const Call calls[] = {
        {kExitFromDepth, 30, "exit at 30\n"},
        {kPureVirtual, 0, "Pure virtual function called."},
        {kExitFromDepth, 5, "exit at 5\n"},
        {kGateVarargs, 0, "no values\n"},
        {kHeapExhaustion, 0, "oversized null=1\n"},
        {kHeapExhaustion, 0, "oversized null=1\n"},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE("case " + std::to_string(call.which));
        const RunResult r = session.callMain(kJob, call.which, call.argument);
        EXPECT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(r.mainResult, 0);
        EXPECT_TRUE(r.entryCheck.registersRestored) << r.entryCheck.detail;
        const std::string end = call.transcriptEnd;
        ASSERT_GE(r.transcript.size(), end.size());
        EXPECT_EQ(r.transcript.substr(r.transcript.size() - end.size()), end);
    }
    session.unload();
}

INSTANTIATE_TEST_SUITE_P(Builds, RuntimeProbeLoad, kBothBuilds, buildName);

TEST(RuntimeProbe, AnUnknownSlotEndsTheRunAlikeOnBothBuilds) {
    const BothRuns runs = runProbe(kUnknownSlot);
    EXPECT_TRUE(runsAgree(runs));
    EXPECT_FALSE(runs.image.result.ok);
    EXPECT_EQ(runs.image.result.failure, "the plug-in called service slot 200, which the host does not provide");
    EXPECT_EQ(runs.image.result.transcript, "calling slot 200\n");
}

struct BadPointerCase {
    const char* name;
    std::int16_t which;
    const char* imageFailure;   // a part of the image's message
};
void PrintTo(const BadPointerCase& c, std::ostream* out) { *out << c.name; }

class RuntimeProbeBadPointer : public ::testing::TestWithParam<BadPointerCase> {};

TEST_P(RuntimeProbeBadPointer, EndsTheRunWithAClearMessageOnBothBuilds) {
    const BothRuns runs = runProbe(kBadFarPointer, GetParam().which);
    EXPECT_TRUE(runsAgreeUpToFailure(runs));
    const RunResult& image = runs.image.result;
    EXPECT_NE(image.failure.find(GetParam().imageFailure), std::string::npos) << image.failure;
    EXPECT_EQ(image.transcript, "bad pointer " + std::to_string(GetParam().which) + "\n");
    // The entry never came back, so nothing was given back either.
    EXPECT_FALSE(image.entryCheck.registersRestored);
    EXPECT_FALSE(runs.native.result.failure.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeProbeBadPointer,
    ::testing::Values(BadPointerCase{"NullPage", 1, "printf_user: a %s value: null far pointer (linear 00010)"},
                      BadPointerCase{"PastMemory", 2, "strcpy: argument 2: far pointer past the end of memory"},
                      BadPointerCase{"NotAFile", 3, "fgetc: argument 1 is not an open FILE"},
                      BadPointerCase{"NullDestination", 4, "strcpy: argument 1: null far pointer (linear 00010)"},
                      BadPointerCase{"DestinationNotOurs", 5,
                                     "strcpy: argument 1: the host was asked to write 2 bytes at 01010, outside the "
                                     "plug-in's memory and the host's objects"}),
    [](const ::testing::TestParamInfo<BadPointerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarn::test
