// The helper every session test compares the two builds with: what it ignores
// (malloc and free) and what it must not (any other call, output, screen, keys,
// the ending).
#include <gtest/gtest.h>

#include "tests/support/BuildComparison.h"

namespace tarn::test {
namespace {

using Lines = std::vector<std::string>;

// Builds small run results by hand and checks the comparison helpers on them, from the log filter
// and the line diff up to the verdict on two whole runs. Runs made here start out equal apart from
// their logs, and a test then changes what it wants to see noticed. Verdicts take the native run
// first and the image run second, and the messages name the sides in that order. The strict
// verdict compares everything, while the one up to a failure accepts runs that break off at the
// same call with different messages.
RunResult runWith(Lines log) {
    RunResult r;
    r.mainResult = 0;
    r.callLog = std::move(log);
    // Transcript and screen are the same in every run made here, so a difference in them comes
    // from the test that changed them.
    r.transcript = "Hello";
    r.screen = {"Hello"};
    return r;
}

TEST(HostLogComparison, ComparableLogDropsOnlyHeapCalls) {
    const Lines log = {"[heap] malloc(24) = HEAP#1", "putc_user('A') = 'A'", "[heap] free(HEAP#1)",
                       "printf_user(\"[heap] \") = 7"};
    // The last line has "[heap] " inside its text and must stay: only a line that begins with the
    // mark is dropped.
    EXPECT_EQ(comparableLog(log), (Lines{"putc_user('A') = 'A'", "printf_user(\"[heap] \") = 7"}));
}

struct DiffCase {
    const char* name;
    Lines expected, actual;
    // Each fragment is looked for on its own, so neither their order nor the rest of the diff is
    // checked. Line numbers in them count from 1.
    std::vector<std::string> mustShow;   // fragments the diff must contain
};
// Without a PrintTo, googletest would show the parameter as raw bytes.
void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }

class HostLineDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(HostLineDiff, ShowsWhereTheLinesPart) {
    const DiffCase& c = GetParam();
    const std::string diff = lineDiff(c.expected, c.actual);
    // Stops here on an empty diff, which would otherwise fail once more for each fragment.
    ASSERT_FALSE(diff.empty());
    for (const std::string& fragment : c.mustShow) EXPECT_NE(diff.find(fragment), std::string::npos) << diff;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLineDiff,
    ::testing::Values(
        DiffCase{"ChangedLine", {"a", "b", "c"}, {"a", "B", "c"}, {"- 2: b\n", "+ 2: B\n", "  1: a\n", "  3: c\n"}},
        DiffCase{"MissingAtEnd", {"a", "b"}, {"a"}, {"- 2: b\n", "(2 lines)", "(1 lines)"}},
        DiffCase{"ExtraAtStart", {"b"}, {"a", "b"}, {"+ 1: a\n"}},
        DiffCase{"EmptySide", {}, {"x"}, {"+ 1: x\n", "(0 lines)"}},
        DiffCase{"FarFromStart",
                 {"1", "2", "3", "4", "5", "6", "7"},
                 {"1", "2", "3", "4", "5", "six", "7"},
                 {"  3: 3\n", "- 6: 6\n", "+ 6: six\n", "  7: 7\n"}}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return info.param.name; });

TEST(HostLineDiff, EqualLinesGiveNoDiff) { EXPECT_EQ(lineDiff({"a", "b"}, {"a", "b"}), ""); }

TEST(HostLineDiff, ContextDoesNotReachFarLines) {
    const std::string diff = lineDiff({"1", "2", "3", "4", "5", "6"}, {"1", "2", "3", "4", "5", "X"});
    EXPECT_EQ(diff.find(" 1: 1"), std::string::npos) << diff;
    EXPECT_NE(diff.find(" 3: 3"), std::string::npos) << diff;
}

TEST(HostRunsAgree, HeapCallsAloneDoNotCount) {
    const RunResult native = runWith({"[heap] malloc(8) = HEAP#1", "putc_user('A') = 'A'", "[heap] free(HEAP#1)"});
    const RunResult image = runWith({"putc_user('A') = 'A'"});
    EXPECT_TRUE(runsAgree(native, image));
    EXPECT_TRUE(logsAgree(native, image));
}

// Each way in which two runs can differ is caught, and the message names it.
struct Difference {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing.
    void (*change)(RunResult&);
    const char* reported;
};
void PrintTo(const Difference& c, std::ostream* out) { *out << c.name; }

class HostRunsDiffer : public ::testing::TestWithParam<Difference> {};

TEST_P(HostRunsDiffer, IsReported) {
    const RunResult native = runWith({"putc_user('A') = 'A'"});
    // The image run starts as a full copy, so the one change made to it is the only reason the
    // verdict can be negative.
    RunResult image = native;
    GetParam().change(image);
    const ::testing::AssertionResult verdict = runsAgree(native, image);
    ASSERT_FALSE(verdict);
    EXPECT_NE(std::string(verdict.message()).find(GetParam().reported), std::string::npos) << verdict.message();
}

// Byte positions count from 0, unlike the diff's lines: "Hello" and "Help" share bytes 0 to 2 and
// part at byte 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostRunsDiffer,
    ::testing::Values(
        Difference{"CallLog", [](RunResult& r) { r.callLog = {"putc_user('B') = 'B'"}; }, "+ 1: putc_user('B')"},
        Difference{"Transcript", [](RunResult& r) { r.transcript = "Help"; }, "differ at byte 3"},
        Difference{"Screen", [](RunResult& r) { r.screen = {"Help"}; }, "screens differ"},
        Difference{"KeyboardBuffer", [](RunResult& r) { r.keyboardBuffer = {0x1C0D}; }, "0x1c0d"},
        Difference{"MainResult", [](RunResult& r) { r.mainResult = 1; }, "main entry result"},
        Difference{"FilesOpen", [](RunResult& r) { r.filesOpen = 1; }, "FILEs left open"},
        Difference{"OneFailed",
                   [](RunResult& r) {
                       r.ok = false;
                       r.failure = "boom";
                   },
                   "image: boom"}),
    [](const ::testing::TestParamInfo<Difference>& info) { return info.param.name; });

TEST(HostRunsAgree, FailuresMustMatchExactlyUnlessOnlyUpToTheFailure) {
    RunResult native = runWith({"strlen(ptr) !! strlen: a read at 0x7f0000001000"});
    RunResult image = runWith({"strlen(ptr) !! strlen: a read at 0x00012345"});
    native.ok = image.ok = false;
    native.failure = "strlen: a read at 0x7f0000001000";
    image.failure = "strlen: a read at 0x00012345";
    // The runs fail in the same call and differ only in the address, which is enough for the
    // strict verdict to reject them.
    EXPECT_FALSE(runsAgree(native, image));
    EXPECT_TRUE(runsAgreeUpToFailure(native, image));
    // The failure texts stay as they were, so it is the name of the call in the log that makes
    // even the looser verdict fail.
    image.callLog = {"strcpy(buf, ptr) !! strcpy: a read at 0x00012345"};
    EXPECT_FALSE(runsAgreeUpToFailure(native, image));
}

// With both logs empty, the result hangs on the ok flags alone: one failed run is a difference,
// two failed runs agree although "x" and "y" are different messages.
TEST(HostRunsAgree, UpToFailureWantsBothToFail) {
    RunResult native = runWith({});
    RunResult image = runWith({});
    native.ok = false;
    native.failure = "x";
    EXPECT_FALSE(runsAgreeUpToFailure(native, image));
    image.ok = false;
    image.failure = "y";
    EXPECT_TRUE(runsAgreeUpToFailure(native, image));
}

}  // namespace
}  // namespace tarn::test
