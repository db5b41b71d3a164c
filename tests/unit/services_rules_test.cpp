// The host-service rules both hosts take from services/, against the DOS C
// library's behaviour as the plug-in relies on it: fopen's modes, fseek's
// targets (and that only a seek from the end asks for the end), fgets's NULL,
// the string searches, the caller's sequences, the keys a wait takes and
// access's answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/CallerSequences.h"
#include "services/DosRules.h"
#include "services/FileRules.h"
#include "services/KeyWait.h"
#include "services/StringSearch.h"

namespace {

struct ModeCase {
    const char* mode;
    bool valid;
    bool read, write, create, truncate, append, text;
};

TEST(ServicesFileRules, FopenModesAsTheDosLibraryParsesThem) {
    const ModeCase cases[] = {
        {"r", true, true, false, false, false, false, true},
        {"rb", true, true, false, false, false, false, false},
        {"rt", true, true, false, false, false, false, true},
        {"r+b", true, true, true, false, false, false, false},
        {"rb+", true, true, true, false, false, false, false},
        {"w", true, false, true, true, true, false, true},
        {"a+", true, true, true, true, false, true, true},
        {"", false, false, false, false, false, false, false},
        {"x", false, false, false, false, false, false, false},
        {"rbt", false, false, false, false, false, false, false},   // one type at the most
        {"rbb", false, false, false, false, false, false, false},
        {"r b", false, false, false, false, false, false, false},
        {"br", false, false, false, false, false, false, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(std::string("mode \"") + c.mode + "\"");
        services::FileMode m;
        ASSERT_EQ(services::parseFileMode(c.mode, m), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(m.read, c.read);
        EXPECT_EQ(m.write, c.write);
        EXPECT_EQ(m.create, c.create);
        EXPECT_EQ(m.truncate, c.truncate);
        EXPECT_EQ(m.append, c.append);
        EXPECT_EQ(m.text, c.text);
    }
}

TEST(ServicesFileRules, SeekTargetsRefuseABeforeTheStartAndAskForTheEndOnlyFromIt) {
    struct Case {
        std::int16_t whence;
        std::int32_t offset;
        bool moves;
        std::int32_t target;
    };
    // A file of 100 bytes, standing at 40.
    const Case cases[] = {
        {services::kSeekSet, 0, true, 0},     {services::kSeekSet, 150, true, 150}, {services::kSeekSet, -1, false, 0},
        {services::kSeekCur, -40, true, 0},   {services::kSeekCur, -41, false, 0},  {services::kSeekCur, 5, true, 45},
        {services::kSeekEnd, 0, true, 100},   {services::kSeekEnd, -100, true, 0},  {services::kSeekEnd, -101, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("whence " + std::to_string(c.whence) + " offset " + std::to_string(c.offset));
        int endAsked = 0;
        std::int32_t target = -7;
        const bool moves = services::seekTarget(c.whence, c.offset, 40, [&endAsked] { ++endAsked; return 100; }, target);
        EXPECT_EQ(moves, c.moves);
        if (c.moves) EXPECT_EQ(target, c.target);
        EXPECT_EQ(endAsked, c.whence == services::kSeekEnd ? 1 : 0);
    }
    for (std::int16_t whence : {-1, 3, 0x100}) EXPECT_FALSE(services::isSeekOrigin(whence)) << whence;
    for (std::int16_t type : {-1, 3}) EXPECT_FALSE(services::isBufferType(type)) << type;
    for (std::int16_t type : {0, 1, 2}) EXPECT_TRUE(services::isBufferType(type)) << type;
}

TEST(ServicesFileRules, FgetsGivesNullOnlyWhenItCouldHaveReadAndReadNothing) {
    EXPECT_FALSE(services::fgetsReadsAtAll(0));
    EXPECT_FALSE(services::fgetsReadsAtAll(-5));
    // Size 1 has room for the NUL alone: the empty string, never NULL.
    EXPECT_EQ(services::fgetsMostBytes(1), 0u);
    EXPECT_FALSE(services::fgetsGivesNull(1, 0));
    EXPECT_TRUE(services::fgetsGivesNull(2, 0));
    EXPECT_FALSE(services::fgetsGivesNull(2, 1));
    EXPECT_EQ(services::fgetsMostBytes(255), 254u);
    EXPECT_EQ(services::freadItems(0, 10), 0u);
    EXPECT_EQ(services::freadItems(4, 11), 2u);   // a part item is not counted
}

TEST(ServicesStringSearch, FindsAsStrchrStrrchrAndStrstr) {
    const char text[] = "C:\\BBS\\NODE1.RA";
    const std::size_t n = std::strlen(text);
    EXPECT_EQ(services::findChar(text, n, '\\', false), 2);
    EXPECT_EQ(services::findChar(text, n, '\\', true), 6);
    EXPECT_EQ(services::findChar(text, n, '?', true), -1);
    EXPECT_EQ(services::findChar(text, n, '\0', false), static_cast<std::int32_t>(n));   // the terminator
    EXPECT_EQ(services::findText(text, n, "NODE", std::size_t{4}), 7);
    EXPECT_EQ(services::findText(text, n, "", std::size_t{0}), 0);
    EXPECT_EQ(services::findText(text, n, ".RAX", std::size_t{4}), -1);   // runs past the end
    EXPECT_EQ(services::findText("AB", std::size_t{2}, "ABC", std::size_t{3}), -1);
    EXPECT_EQ(services::findText("", std::size_t{0}, "", std::size_t{0}), 0);
}

TEST(ServicesCallerSequences, CursorPositionsBelowOneAreOneAndFormFeedsClear) {
    char out[services::kSequenceBytes];
    EXPECT_EQ(std::string(out, services::gotoSequence(80, 25, out)), "\x1b[25;80H");
    EXPECT_EQ(std::string(out, services::gotoSequence(0, -3, out)), "\x1b[1;1H");
    EXPECT_EQ(std::string(out, services::gotoSequence(2147483647, 1, out)), "\x1b[1;2147483647H");
    EXPECT_EQ(std::string(out, services::colourSequence(0x9E, out)), "\x1b[0;1;5;33;44m");

    std::string sent;
    services::sendClearingAtFormFeeds(
        "\fone\f\ftwo", std::size_t{9}, [&sent](const char* p, std::size_t k) { sent.append(p, k).append("|"); },
        [&sent] { sent += "CLS|"; });
    EXPECT_EQ(sent, "|CLS|one|CLS||CLS|two|");
}

TEST(ServicesKeyWait, AWaitTakesEitherCaseOfItsKeysAndAnyKeyForNone) {
    EXPECT_TRUE(services::waitTakesKey('y', "YN", 2));
    EXPECT_TRUE(services::waitTakesKey('N', "yn", 2));
    EXPECT_FALSE(services::waitTakesKey('x', "YN", 2));
    EXPECT_FALSE(services::waitTakesKey(0x84, "\x8e", 1));   // no case outside ASCII
    EXPECT_TRUE(services::waitTakesKey('\r', "\r", 1));
    EXPECT_TRUE(services::waitTakesKey('q', "", 0));

    services::SkippedKeys skipped;
    EXPECT_TRUE(skipped.empty());
    for (int i = 0; i < 300; ++i) skipped.add(static_cast<std::uint8_t>(i));
    ASSERT_EQ(skipped.kept(), services::SkippedKeys::kKept);
    EXPECT_EQ(skipped.key(0), 0u);
    EXPECT_EQ(skipped.key(255), 255u);
    EXPECT_EQ(skipped.more(), 300u - services::SkippedKeys::kKept);
}

TEST(ServicesDosRules, AccessRefusesAWriteToAReadOnlyFileAndAnythingAbsent) {
    EXPECT_EQ(services::accessResult(true, 0, true), 0);    // there is all mode 0 asks
    EXPECT_EQ(services::accessResult(true, 4, true), 0);    // read
    EXPECT_EQ(services::accessResult(true, 2, true), -1);
    EXPECT_EQ(services::accessResult(true, 6, true), -1);
    EXPECT_EQ(services::accessResult(true, 6, false), 0);
    EXPECT_EQ(services::accessResult(false, 0, false), -1);
}

}  // namespace
