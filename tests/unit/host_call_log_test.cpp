// The call log keeps a call's values and makes its line when read: each kind
// of value must come out as the host's text for it (CallLog::quote, quoteChar,
// hexWord, hexByte, decimal), at any size, and the parts of a line must join as
// the log's format says, however the lines are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/core/CallLog.h"
#include "runtime/ServiceSlots.h"

namespace tarn {
namespace {

using Lines = std::vector<std::string>;

// The line of one isdigit call whose only argument is drafted by write.
std::string lineOfArgument(const std::function<void(LogText&)>& write) {
    // The draft is filled through a LogText handle: writing to this local copy still reaches the
    // draft. Without a result or effects the line holds just the name and the argument, and at(0)
    // throws if no line was made.
    CallLog log;
    CallLog::Draft& draft = log.startCall();
    LogText arg = draft.newArg();
    write(arg);
    log.addCall(host::kIsdigit, draft);
    return log.lines().at(0);
}

// The expected line around an argument. The isdigit slot only lends its name; nothing here tests a
// character.
std::string shown(const std::string& value) { return "isdigit(" + value + ")"; }

TEST(HostCallLog, NumbersComeOutInDecimalAtEveryWidth) {
    // Values on both sides of size limits: -64 to 63 fit in seven signed bits while -65 and 64 do
    // not, and the others reach the ends of 16, 32 and 64 bits.
    const std::int64_t values[] = {0, 1, -1, 63, 64, -64, -65, 127, 128, 300, -300, 32767, -32768, 65535,
                                   std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t v : values)
        EXPECT_EQ(lineOfArgument([v](LogText& t) { t.number(v); }), shown(std::to_string(v))) << v;
}

TEST(HostCallLog, EveryByteComesOutAsTheQuotingFunctionsShowIt) {
    // Grows by one byte per pass and holds all 256 values afterwards, the zero byte included, so a
    // text cut at a zero would show.
    std::string everyByte;
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        everyByte += static_cast<char>(byte);
        EXPECT_EQ(lineOfArgument([byte](LogText& t) { t.character(byte); }), shown(CallLog::quoteChar(byte))) << c;
        EXPECT_EQ(lineOfArgument([byte](LogText& t) { t.hexByte(byte); }), shown(CallLog::hexByte(byte))) << c;
    }
    // 256 bytes and more: lengths that take more than one byte to keep.
    const std::string strings[] = {"", "a\"b\\c", everyByte, std::string(70000, '\x1b') + "end"};
    // The lengths are 0, 5, 256 and 70003, the last too large for 16 bits.
    for (const std::string& s : strings) {
        EXPECT_EQ(lineOfArgument([&s](LogText& t) { t.quoted(s); }), shown(CallLog::quote(s))) << s.size();
        // Unlike quoted, text adds no quotes and escapes nothing: the bytes come out as given.
        EXPECT_EQ(lineOfArgument([&s](LogText& t) { t.text(s); }), shown(s)) << s.size();
    }
    for (std::uint16_t w : {0x0000, 0x0001, 0x007f, 0x0080, 0x4301, 0xffff})
        EXPECT_EQ(lineOfArgument([w](LogText& t) { t.hexWord(w); }), shown(CallLog::hexWord(w))) << w;
}

TEST(HostCallLog, PiecesOfOnePartRunTogether) {
    // The calls chain on one LogText and put nothing between the pieces. Only the quoted piece is
    // escaped, so the single backslash of C:\A is doubled in the line.
    EXPECT_EQ(lineOfArgument([](LogText& t) { t.text("{ax=").hexWord(0x4300).text(" ds:dx=").quoted("C:\\A").text("}"); }),
              shown("{ax=0x4300 ds:dx=\"C:\\\\A\"}"));
    EXPECT_EQ(lineOfArgument([](LogText& t) { t.text("arg").number(1).text("+").number(6); }), shown("arg1+6"));
}

struct LineCase {
    const char* name;
    // Records the calls on an empty log; expected then holds one line for each call recorded.
    std::function<void(CallLog&)> calls;
    Lines expected;
};
// googletest finds this by argument lookup and prints the case's name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class HostCallLogLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(HostCallLogLines, JoinThePartsOfACallAsTheFormatSays) {
    CallLog log;
    GetParam().calls(log);
    EXPECT_EQ(log.lines(), GetParam().expected);
    // Read after lines() has already made the text, so a second reading must agree with the first.
    EXPECT_EQ(log.since(0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostCallLogLines,
    ::testing::Values(
        LineCase{"NoArgumentsNoResult",
                 [](CallLog& log) { log.addCall(host::kClreolUser, log.startCall()); },
                 {"clreol_user()"}},
        LineCase{"ArgumentsResultAndEffects",
                 [](CallLog& log) {
                     // Arguments are joined by a comma, the result follows an equals sign and the
                     // effects come after an arrow, again joined by commas.
                     CallLog::Draft& d = log.startCall();
                     d.newArg().text("buf");
                     d.newArg().quoted("ab");
                     d.newResult().text("arg1");
                     d.newEffect().text("arg1=").quoted("ab");
                     d.newEffect().text("skipped ").character('x');
                     log.addCall(host::kStrcpy, d);
                 },
                 {"strcpy(buf, \"ab\") = arg1 -> arg1=\"ab\", skipped 'x'"}},
        LineCase{"ALaterResultReplacesTheFirst",
                 [](CallLog& log) {
                     CallLog::Draft& d = log.startCall();
                     d.newResult().text("NULL");
                     // Starting another result discards "NULL" altogether; the pieces of the two
                     // are not run together.
                     d.newResult().number(-1);
                     log.addCall(host::kFseek, d);
                 },
                 {"fseek() = -1"}},
        LineCase{"AnEmptyResultIsNotShown",
                 [](CallLog& log) {
                     CallLog::Draft& d = log.startCall();
                     d.newArg().number(5);
                     // A result was started but holds no text, so the line leaves out the equals
                     // sign too.
                     d.newResult().text("");
                     log.addCall(host::kPutcUser, d);
                 },
                 {"putc_user(5)"}},
        LineCase{"HeapCallsAreMarked",
                 [](CallLog& log) {
                     CallLog::Draft& d = log.startCall();
                     // Sets the prefix only. It comes first here, but the mark is not part of any
                     // argument or result.
                     d.markHeapCall();
                     d.newArg().number(24);
                     d.newResult().text("HEAP#").number(1);
                     log.addCall(host::kMalloc, d);
                 },
                 {"[heap] malloc(24) = HEAP#1"}},
        LineCase{"ACallThatEndedTheRun",
                 [](CallLog& log) {
                     CallLog::Draft& d = log.startCall();
                     d.newArg().text("NULL");
                     // The message follows the "!!" mark where a result would stand, and the
                     // arguments drafted so far are kept.
                     log.addFailedCall(host::kStrlen, d, "strlen: argument 1 is a null pointer");
                     // An empty message still leaves the mark and its trailing space, so the line
                     // shows that the call failed.
                     log.addFailedCall(host::kFgetc, log.startCall(), "");
                 },
                 {"strlen(NULL) !! strlen: argument 1 is a null pointer", "fgetc() !! "}},
        LineCase{"ASlotTheHostDoesNotProvide",
                 [](CallLog& log) { log.addUnknownSlot(200, "no slot 200"); },
                 {"slot200() !! no slot 200"}},
        LineCase{"EachCallStartsFromAnEmptyDraft",
                 [](CallLog& log) {
                     // This draft never reaches addCall. None of its four parts, the heap mark,
                     // argument, result and effect, may turn up in the next call's line, and it
                     // makes no line itself.
                     CallLog::Draft& first = log.startCall();
                     first.markHeapCall();
                     first.newArg().number(1);
                     first.newResult().number(2);
                     first.newEffect().text("gone");   // a call that never finished
                     CallLog::Draft& second = log.startCall();
                     second.newArg().character('A');
                     log.addCall(host::kToupper, second);
                 },
                 {"toupper('A')"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Adds one finished call whose argument and result are the same character, so each line can be
// told by its letter.
void addPutc(CallLog& log, char c) {
    CallLog::Draft& d = log.startCall();
    d.newArg().character(static_cast<std::uint8_t>(c));
    d.newResult().character(static_cast<std::uint8_t>(c));
    log.addCall(host::kPutcUser, d);
}

TEST(HostCallLog, ReadingLinesAgainShowsTheCallsMadeSince) {
    CallLog log;
    addPutc(log, 'a');
    // Reading here, before more calls are added, checks that lines already made do not hide the
    // later ones.
    EXPECT_EQ(log.lines(), (Lines{"putc_user('a') = 'a'"}));
    addPutc(log, 'b');
    addPutc(log, 'c');
    EXPECT_EQ(log.size(), 3u);
    // The argument is how many calls to leave out from the start: since(1) drops 'a' and gives the
    // other two.
    EXPECT_EQ(log.since(1), (Lines{"putc_user('b') = 'b'", "putc_user('c') = 'c'"}));
    EXPECT_EQ(log.since(3), Lines{});
    // A start past the end, 7 with three calls kept, gives no lines, just as a start equal to the
    // size does.
    EXPECT_EQ(log.since(7), Lines{});
    EXPECT_EQ(log.lines(), (Lines{"putc_user('a') = 'a'", "putc_user('b') = 'b'", "putc_user('c') = 'c'"}));
    // Must also drop the lines already made from the calls, or 'a' would come back in the reading
    // after 'd'.
    log.clear();
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.lines(), Lines{});
    addPutc(log, 'd');
    EXPECT_EQ(log.lines(), (Lines{"putc_user('d') = 'd'"}));
}

TEST(HostCallLog, ALogNotKeptKeepsNoCall) {
    CallLog log;
    // While off, all three ways of adding a line do nothing, though drafts can still be started
    // and filled as usual.
    log.setKept(false);
    addPutc(log, 'a');
    log.addFailedCall(host::kStrlen, log.startCall(), "fault");
    log.addUnknownSlot(200, "fault");
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.lines(), Lines{});
    // Keeping starts with the next call; those made while it was off are not brought back.
    log.setKept(true);
    addPutc(log, 'b');
    EXPECT_EQ(log.lines(), (Lines{"putc_user('b') = 'b'"}));
}

}  // namespace
}  // namespace tarn
