// pushKey through BIOS INT 16h function 05h into the stand-in's keyboard buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostio/KeyboardBuffer.h"
#include "host/core/dos/BiosKeyboard.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using tarn::BbsSetup;
using tarn::test::NativeHost;

constexpr uint16_t kWaitingKey = 0x1E61;   // 'a' with its scan code

struct PushCase {
    std::size_t waiting;   // keys already in the buffer
    uint16_t key;
    int16_t expected;
};

TEST(KeyboardBuffer, PushKeyStoresUntilTheBufferIsFull) {
    const PushCase cases[] = {
        {0, hostio::kEnterKey, 1},
        {0, 0x1C0D, 1},                                     // scan code kept in the high byte
        {tarn::BiosKeyboard::kCapacity - 1, hostio::kEnterKey, 1},   // the fifteenth key still fits
        {tarn::BiosKeyboard::kCapacity, hostio::kEnterKey, 0},       // a full buffer loses the key
    };
    for (const PushCase& c : cases) {
        BbsSetup setup;
        setup.host.keyboardBuffer.assign(c.waiting, kWaitingKey);
        NativeHost host(setup);
        int16_t result = -1;
        EXPECT_EQ(host.runGuarded([&] { result = hostio::pushKey(c.key); }), "");
        EXPECT_EQ(result, c.expected) << c.waiting << " waiting";
        std::vector<uint16_t> expected(c.waiting, kWaitingKey);
        if (c.expected == 1) expected.push_back(c.key);
        EXPECT_EQ(host.keyboardBuffer(), expected) << c.waiting << " waiting";
        ASSERT_EQ(host.log().size(), 1u);
        EXPECT_EQ(host.log()[0].rfind("int86(0x16, {ah=0x05 cx=", 0), 0u) << host.log()[0];
    }
}

}  // namespace
