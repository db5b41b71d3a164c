// The BIOS keyboard buffer and cursor, DOS file attributes through int86x, and
// the caller's keys.
#include <gtest/gtest.h>

#include "runtime/HostServices.h"
#include "tests/support/NativeHostFixture.h"

namespace tarn::test {
namespace {

constexpr int16_t kKeyboardInterrupt = 0x16;
constexpr int16_t kVideoInterrupt = 0x10;
constexpr int16_t kDosInterrupt = 0x21;

// BIOS function 05h puts the word in CX into the keyboard buffer and answers in AL: 0 when stored,
// 1 when the buffer was full.
uint8_t storeKey(uint16_t key) {
    host::Regs regs{};
    regs.setAh(0x05);
    regs.cx = key;
    host::int86(kKeyboardInterrupt, &regs, &regs);
    return regs.al();
}

class HostBios : public NativeHostFixture {
protected:
    BbsSetup setup() override {
        BbsSetup s;
        // Two keys are waiting before a test stores its own.
        s.host.keyboardBuffer = {0x1C0D, 0x3920};
        // Counted from 1 here, while the BIOS call counts from 0: column 10, row 4 reads back as
        // 9, 3.
        s.host.cursorColumn = 10;
        s.host.cursorRow = 4;
        return s;
    }
};

TEST_F(HostBios, TheKeyboardBufferHoldsFifteenKeys) {
    // Thirteen keys, 'a' + 2 to 'a' + 14, on top of the two waiting make fifteen. The refused key
    // after them must not replace the last one.
    for (int i = 2; i < 15; ++i) EXPECT_EQ(storeKey(static_cast<uint16_t>('a' + i)), 0) << i;
    EXPECT_EQ(storeKey(13), 1) << "the sixteenth word stays free: full";
    ASSERT_EQ(host().keyboardBuffer().size(), 15u);
    EXPECT_EQ(host().keyboardBuffer().front(), 0x1C0D) << "the keys that were waiting stay first";
    EXPECT_EQ(host().keyboardBuffer().back(), 'a' + 14);
}

TEST_F(HostBios, TheCursorFollowsWhatTheCallerWasSent) {
    host::Regs regs{};
    auto cursor = [&regs] {
        // Cleared on each call, so a position left from the previous one cannot pass for an
        // answer.
        regs = host::Regs{};
        regs.setAh(0x03);
        host::int86(kVideoInterrupt, &regs, &regs);
        return std::make_pair(regs.dl(), regs.dh());
    };
    EXPECT_EQ(cursor(), std::make_pair(uint8_t{9}, uint8_t{3})) << "where the setup put it, 0-based";
    host::printf_user("abc");
    EXPECT_EQ(cursor(), std::make_pair(uint8_t{12}, uint8_t{3}));
    // Positions given to gotoxy_user count from 1, so 80, 25 is the last cell, 79, 24 to the BIOS.
    host::gotoxy_user(80, 25);
    EXPECT_EQ(cursor(), std::make_pair(uint8_t{79}, uint8_t{24}));
    host::printf_user("\f");
    EXPECT_EQ(cursor(), std::make_pair(uint8_t{0}, uint8_t{0}));
}

class HostDosAttributes : public NativeHostFixture {};

TEST_F(HostDosAttributes, GetAndSetThroughInt86x) {
    host().drive().write("BBS/NODE1.RA", "x");
    host().drive().setReadOnly("BBS/NODE1.RA", true);
    char path[] = "C:\\BBS\\NODE1.RA";
    // DOS function 43h: AL 0 reads the attributes into CX, AL 1 sets them from CX, and DS:DX
    // points to the path.
    auto call = [&path](uint8_t function, uint16_t attributes) {
        host::Regs regs{};
        host::SRegs segments{};
        regs.setAh(0x43);
        regs.setAl(function);
        regs.cx = attributes;
        host::splitPointer(path, segments.ds, regs.dx);
        host::int86x(kDosInterrupt, &regs, &regs, &segments);
        return regs;
    };
    host::Regs got = call(0, 0);
    EXPECT_EQ(got.cflag, 0);
    EXPECT_EQ(got.cx, 0x21) << "read-only and archive";
    // Writing 0x20 alone drops the read-only bit 0x01 from 0x21, which lets the unlink below
    // succeed.
    got = call(1, 0x20);
    EXPECT_EQ(got.cflag, 0);
    EXPECT_EQ(call(0, 0).cx, 0x20);
    EXPECT_EQ(host::unlink(path), 0) << "no longer read-only";
    got = call(0, 0);
    // On failure DOS sets the carry flag and puts the error code in AX.
    EXPECT_NE(got.cflag, 0) << "gone";
    EXPECT_EQ(got.ax, 2) << "file not found";
}

class HostKeys : public NativeHostFixture {
protected:
    BbsSetup setup() override {
        BbsSetup s;
        // The number is how many bytes of output must have been sent before the key arrives. It is
        // not counted anew for each key: '\r' is ready right after 'n'.
        s.host.keys = {{'x', 0}, {'y', 0}, {'n', 5}, {'\r', 5}};
        return s;
    }
};

TEST_F(HostKeys, WaitKeyInSkipsOtherKeysAndMatchesLettersWithoutCase) {
    // The 'x' before it is used up, and the log line names it as skipped.
    EXPECT_EQ(host::wait_key_in("YN"), 'y') << "the key as pressed";
    EXPECT_EQ(host().log().back(), "wait_key_in(\"YN\") = 'y' -> skipped 'x'");
}

TEST_F(HostKeys, PeekKeyGivesOnlyKeysAlreadyPressed) {
    EXPECT_EQ(host::peek_key(), 'x');
    // Peeking takes the key, so the second call gives the next one.
    EXPECT_EQ(host::peek_key(), 'y');
    EXPECT_EQ(host::peek_key(), 0) << "'n' comes after 5 bytes of output";
    host::printf_user("12345");
    EXPECT_EQ(host::peek_key(), 'n');
    EXPECT_EQ(host::wait_key_in(""), '\r') << "an empty set takes any key";
}

TEST_F(HostKeys, AScriptThatRunsOutHangsUp) {
    const std::string fault = host().runGuarded([] {
        // No key of the script matches, so the wait must end in a fault instead of returning.
        host::wait_key_in("Q");
        ADD_FAILURE() << "the wait should not return";
    });
    // rfind from position 0 tests that the text starts with these words.
    EXPECT_EQ(fault.rfind("the caller hung up: ", 0), 0u) << fault;
    EXPECT_NE(fault.find("\"Q\""), std::string::npos) << fault;
}

TEST_F(HostKeys, WaitingForAKeyThatComesOnlyAfterMoreOutputHangsUp) {
    EXPECT_EQ(host::wait_key_in("y"), 'y');
    // 'n' is next but needs 5 bytes of output, and nothing is sent during a wait, so it could
    // never come.
    const std::string fault = host().runGuarded([] { host::wait_key_in("N"); });
    EXPECT_NE(fault.find("after 5 bytes of output"), std::string::npos) << fault;
}

}  // namespace
}  // namespace tarn::test
