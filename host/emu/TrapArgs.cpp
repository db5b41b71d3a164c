/*
 * Turns the stack at a service trap into typed arguments. The constructor walks the signature
 * once, recording where each fixed argument lies relative to SP and leaving a cursor just behind
 * the last one. Indexed reads go through offsetOf, which checks them against that record, while
 * variadic reads move the cursor and so depend on their order.
 */
#include "host/emu/TrapArgs.h"

#include "host/emu/EmulatedMemory.h"
#include "host/emu/MemoryMap.h"
#include "services/ServiceRow.h"

namespace tarn::emu {

namespace {
constexpr std::uint32_t kReturnAddressBytes = 4;   // far return: IP, CS
constexpr std::uint32_t kWordBytes = 2;
constexpr std::uint32_t kLongBytes = 4;
}  // namespace

TrapArgs::TrapArgs(Machine& machine, const ServiceSignature* signature)
    : machine_(machine), signature_(signature), ss_(machine.reg16(UC_X86_REG_SS)), sp_(machine.reg16(UC_X86_REG_SP)) {
    // Fixed arguments of one, two and one words get offsets 4, 6 and 10, and the cursor ends at
    // 12.
    std::uint32_t at = kReturnAddressBytes;
    if (signature_ != nullptr) {
        for (char kind : signature_->args) {
            const std::uint32_t width = services::wordsOf(kind) * kWordBytes;
            if (count_ < kMaxServiceArgs) {
                offsets_[count_] = at;
                widths_[count_] = width;
                ++count_;
            }
            // Advances even for an argument the arrays have no room for, so the cursor still lands
            // behind all the fixed ones.
            at += width;
        }
    }
    cursor_ = at;
}

std::uint16_t TrapArgs::stackWord(std::uint32_t offset) const {
    std::uint16_t value = 0;
    // The offset wraps inside the stack segment, as the CPU's would.
    machine_.read(linear(ss_, static_cast<std::uint16_t>(sp_ + offset)), &value, sizeof value);
    return value;
}

std::uint32_t TrapArgs::stackLong(std::uint32_t offset) const {
    // The low word lies at the lower offset. Each half wraps by itself: with SP 0xFFFA and offset
    // 4, the halves come from 0xFFFE and 0x0000.
    return stackWord(offset) | (static_cast<std::uint32_t>(stackWord(offset + kWordBytes)) << 16);
}

std::uint32_t TrapArgs::offsetOf(int index, std::uint32_t width) const {
    if (signature_ == nullptr) throw HostFault("arguments of a service the host does not provide");
    // The width is a minimum: word() on a long yields its low half, but dword() on a single word
    // faults.
    if (index < 0 || static_cast<std::size_t>(index) >= count_ || widths_[index] < width) {
        throw HostFault(std::string("host asked ") + std::string(signature_->name) + " for an argument it has not");
    }
    return offsets_[index];
}

std::uint16_t TrapArgs::word(int index) { return stackWord(offsetOf(index, kWordBytes)); }
std::uint32_t TrapArgs::dword(int index) { return stackLong(offsetOf(index, kLongBytes)); }
Addr TrapArgs::pointer(int index) { return EmulatedMemory::fromFarPointer(dword(index)); }

// Hands out this same object, so a second call continues at the cursor instead of starting over.
VarArgs& TrapArgs::varargs() {
    if (signature_ == nullptr || !signature_->variadic) throw HostFault("variadic arguments of a fixed service");
    return *this;
}

std::uint16_t TrapArgs::nextWord() {
    const std::uint16_t value = stackWord(cursor_);
    cursor_ += kWordBytes;
    return value;
}

std::uint32_t TrapArgs::nextLong() {
    const std::uint32_t value = stackLong(cursor_);
    cursor_ += kLongBytes;
    return value;
}

Addr TrapArgs::nextPointer() { return EmulatedMemory::fromFarPointer(nextLong()); }

}  // namespace tarn::emu
