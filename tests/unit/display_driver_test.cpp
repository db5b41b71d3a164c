// What showTextFile asks of the stream's driver: the bell goes past it
// straight to the caller (the tracked cursor does not move), Ctrl-L is the
// driver's clearScreen called directly, and text goes through the handlers.
#include <gtest/gtest.h>

#include "display/TextFileDisplay.h"
#include "terminal/ScreenState.h"
#include "tests/unit/terminal_fixture.h"

namespace terminal_test {
namespace {

class DisplayDriver : public TerminalTest {};

TEST_F(DisplayDriver, BellBypassesTheDriverAndClearScreenIsCalledDirectly) {
    host().drive().write("NEWS.ASC", "ab\x07\x0c" "c");
    JobChain chain;
    const int16_t result = display::showTextFile("C:\\NEWS.ASC", nullptr, &chain.stream);
    EXPECT_EQ(result, display::DisplayDone);
    EXPECT_EQ(chain.recorder.summary(), "'ab', clearScreen, 'c'");
    // The bell reached the caller all the same, between the text; the
    // cleared screen's cursor moved on by one character only.
    EXPECT_EQ(host().transcript(), "ab\x07" "c");
    EXPECT_EQ(terminal::screenState().column, 2);
}

}  // namespace
}  // namespace terminal_test
