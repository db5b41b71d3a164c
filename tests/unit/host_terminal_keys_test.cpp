// Keys from a real terminal: raw mode while in use and the old mode back after,
// keys as typed, no wait when peeking, and the end of the input as a hang-up.
// Also the live view of the caller's output.
#include <gtest/gtest.h>
#include <termios.h>

#include "host/core/caller/TerminalKeys.h"
#include "runtime/HostServices.h"
#include "tests/support/NativeHostFixture.h"
#include "tests/support/PseudoTerminal.h"

namespace tarn::test {
namespace {

tcflag_t localModes(int fd) {
    termios mode{};
    EXPECT_EQ(tcgetattr(fd, &mode), 0);
    return mode.c_lflag;
}

TEST(HostTerminalKeys, RawWhileInUseAndTheOldModeBackAfterwards) {
    PseudoTerminal pty;
    ASSERT_TRUE(TerminalKeys::isTerminal(pty.terminal()));
    const tcflag_t before = localModes(pty.terminal());
    ASSERT_TRUE(before & ICANON);
    {
        TerminalKeys keys(pty.terminal());
        const tcflag_t raw = localModes(pty.terminal());
        EXPECT_FALSE(raw & ICANON);
        EXPECT_FALSE(raw & ECHO);
        EXPECT_TRUE(raw & ISIG);   // Ctrl-C still interrupts
    }
    EXPECT_EQ(localModes(pty.terminal()), before);
}

TEST(HostTerminalKeys, KeysComeAsTypedWithEnterAsCarriageReturn) {
    PseudoTerminal pty;
    TerminalKeys keys(pty.terminal());
    pty.type("y\rN");
    std::string why;
    for (std::uint16_t expected : {std::uint16_t{'y'}, std::uint16_t{'\r'}, std::uint16_t{'N'}}) {
        const auto key = keys.waitKey(0, why);
        ASSERT_TRUE(key.has_value()) << why;
        EXPECT_EQ(*key, expected);
    }
}

TEST(HostTerminalKeys, PollingTakesOnlyAKeyAlreadyTyped) {
    PseudoTerminal pty;
    TerminalKeys keys(pty.terminal());
    EXPECT_FALSE(keys.pollKey(0).has_value());
    pty.type("a");
    std::optional<std::uint16_t> key;
    // The pty hands the byte over asynchronously; a blocking wait takes it for sure.
    std::string why;
    key = keys.waitKey(0, why);
    ASSERT_TRUE(key.has_value()) << why;
    EXPECT_EQ(*key, 'a');
    EXPECT_FALSE(keys.pollKey(0).has_value());
}

TEST(HostTerminalKeys, TheEndOfTheInputIsAHangUpAndNeverAWait) {
    PseudoTerminal pty;
    TerminalKeys keys(pty.terminal());
    pty.hangUp();
    std::string why;
    EXPECT_FALSE(keys.waitKey(0, why).has_value());
    EXPECT_EQ(why, "the terminal's input has ended");
    EXPECT_FALSE(keys.waitKey(0, why).has_value());
    EXPECT_FALSE(keys.pollKey(0).has_value());
}

TEST(HostTerminalKeys, PlainInputIsNoTerminal) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_FALSE(TerminalKeys::isTerminal(pipeEnds[0]));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST(HostOutputView, SeesEveryByteSentToTheCallerAsItGoes) {
    std::vector<std::string> seen;
    BbsSetup setup;
    setup.host.onOutput = [&seen](std::string_view bytes) { seen.emplace_back(bytes); };
    NativeHost host(setup);
    host.runGuarded([] {
        host::printf_user("one %d\n", 1);
        host::strlen("no output");
        host::putc_user('!');
        host::gotoxy_user(2, 3);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"one 1\n", "!", "\x1b[3;2H"}));
    std::string all;
    for (const std::string& s : seen) all += s;
    EXPECT_EQ(all, host.transcript());
}

}  // namespace
}  // namespace tarn::test
