#include "hostio/KeyboardBuffer.h"

#include "runtime/HostServices.h"

namespace hostio {

namespace {
constexpr int16_t kBiosKeyboardInterrupt = 0x16;
constexpr uint8_t kBiosStoreKey = 0x05;
}  // namespace

int16_t pushKey(uint16_t key) {
    host::Regs regs{};
    regs.setAh(kBiosStoreKey);
    regs.cx = key;
    host::int86(kBiosKeyboardInterrupt, &regs, &regs);
    // AL 0: stored; 1: the buffer was full.
    return regs.al() == 0 ? 1 : 0;
}

}  // namespace hostio
