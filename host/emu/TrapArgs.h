// The arguments of one service call, read from the emulated stack at the trap
// by the slot's signature: the first argument sits right above the far return
// address, each word, long or far pointer in turn, then the variadic ones.
#pragma once
#include <array>
#include <cstddef>

#include "host/core/Guest.h"
#include "host/core/handlers/ServiceSignatures.h"
#include "host/emu/Machine.h"

namespace tarn::emu {

class TrapArgs : public CallArgs, private VarArgs {
public:
    // signature may be null (a slot the host does not provide): then every read faults.
    TrapArgs(Machine& machine, const ServiceSignature* signature);

    std::uint16_t word(int index) override;
    std::uint32_t dword(int index) override;
    Addr pointer(int index) override;
    VarArgs& varargs() override;

private:
    std::uint16_t nextWord() override;
    std::uint32_t nextLong() override;
    Addr nextPointer() override;

    std::uint16_t stackWord(std::uint32_t offset) const;
    std::uint32_t stackLong(std::uint32_t offset) const;
    std::uint32_t offsetOf(int index, std::uint32_t width) const;

    Machine& machine_;
    const ServiceSignature* signature_;
    std::uint16_t ss_;
    std::uint16_t sp_;
    // Of each fixed argument: its offset from SP and its width; one call's worth,
    // with no allocation (a signature with more would leave the rest unread).
    std::array<std::uint32_t, kMaxServiceArgs> offsets_{};
    std::array<std::uint32_t, kMaxServiceArgs> widths_{};
    std::size_t count_ = 0;
    std::uint32_t cursor_ = 0;             // next variadic argument from SP
};

}  // namespace tarn::emu
