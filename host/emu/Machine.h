// One Unicorn engine in 16-bit real mode over 1 MiB, with the hooks every run
// needs: the service traps, interrupts, write protection, a budget of basic
// blocks and, on request, an instruction count for a range. A hook that finds
// something wrong calls fail(); run() then throws HostFault with that message.
#pragma once
#include <unicorn/unicorn.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tarn::emu {

struct MachineOptions {
    std::uint64_t blockBudget = 500'000'000;   // basic blocks per run before it counts as runaway
    bool countInstructions = false;
    std::uint32_t countBegin = 0, countEnd = 0;   // linear range whose instructions are counted
    std::uint32_t trapBegin = 0, trapEnd = 0;     // linear range of the service traps
    // Asked every kWatchdogBlocks basic blocks; a message it returns ends the run
    // (a loop that makes no host call still meets the host's time limit).
    std::function<std::string()> watchdog;
};

class Machine {
public:
    static constexpr std::uint64_t kWatchdogBlocks = 1u << 20;

    using TrapHandler = std::function<void(std::uint32_t address)>;
    using InterruptHandler = std::function<void(std::uint32_t number)>;

    explicit Machine(const MachineOptions& options);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    uc_engine* uc() const { return uc_; }
    void setTrapHandler(TrapHandler handler) { trap_ = std::move(handler); }
    void setInterruptHandler(InterruptHandler handler) { interrupt_ = std::move(handler); }
    // For an engine made before the binding that runs it (see ImageBinding::prepare).
    void setWatchdog(std::function<std::string()> watchdog) { options_.watchdog = std::move(watchdog); }
    const MachineOptions& options() const { return options_; }

    // From inside a hook: translates the blocks of code segment cs that a sweep
    // from linear `begin` finds, each block starting where the last ended, up
    // to `end`, with the CPU state an entry call has, so that runs find them
    // made. The blocks are Unicorn's own cache: a run starting anywhere else
    // translates its blocks as always.
    std::size_t translateAhead(std::uint16_t cs, std::uint32_t begin, std::uint32_t end);
    struct Area {
        std::uint32_t begin, end;   // linear, page-aligned
        std::uint32_t protection;   // UC_PROT_*
    };
    // Everything read-only for the guest but these areas; once, before the first run.
    void protect(const std::vector<Area>& areas);

    // The host's own reads and writes of the guest's memory, in place: the 1 MiB
    // is ours, lent to Unicorn. A write reaches Unicorn only where the guest may
    // execute (so that code it has translated there is thrown away); elsewhere no
    // translated code can exist and a copy does. Outside the 1 MiB a read gives
    // zeros and a write ends the run.
    void read(std::uint32_t linear, void* out, std::size_t n) const;
    const std::uint8_t* memory() const { return memory_.get(); }
    void write(std::uint32_t linear, const void* in, std::size_t n);

    // Runs from CS:IP until execution reaches the linear address `until` or a
    // hook stops it. Throws HostFault on any failure.
    void run(std::uint16_t cs, std::uint16_t ip, std::uint32_t until);
    // From inside a hook: ends the run with this message.
    void fail(std::string message);
    void stop();

    std::uint16_t reg16(int reg) const;
    std::uint32_t reg32(int reg) const;
    void setReg16(int reg, std::uint16_t value);
    void setReg32(int reg, std::uint32_t value);
    // Several registers in one call into Unicorn (a segment register takes the low word).
    struct RegValue {
        int reg;
        std::uint32_t value;
    };
    void setRegs(std::initializer_list<RegValue> values);
    // "CS:IP" of the instruction a hook is in (see the .cpp on how IP is found).
    std::string location() const;
    std::string location(std::uint32_t linearAddress) const;

    std::uint64_t instructions() const { return instructions_; }
    // Instructions executed at each address of the counted range (from countBegin), when counting.
    const std::vector<std::uint64_t>& instructionsAt() const { return executedAt_; }

private:
    static void onBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
    static void onCode(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
    static void onCount(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
    static void onInterrupt(uc_engine*, std::uint32_t number, void* self);
    static bool onWriteProtected(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* self);
    static bool onUnmapped(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* self);
    static void onWriteProbe(uc_engine*, uc_mem_type, std::uint64_t, int, std::int64_t, void*) {}
    // A data area's bytes (see protect()); area is the area's first byte in memory_.
    static std::uint64_t onDataRead(uc_engine*, std::uint64_t offset, unsigned size, void* area);
    static void onDataWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* area);

    struct UnmapGuestMemory {
        void operator()(std::uint8_t* p) const;
    };

    uc_engine* uc_ = nullptr;
    std::unique_ptr<std::uint8_t[], UnmapGuestMemory> memory_;
    // The pages the guest may execute: every page until protect() says otherwise.
    std::bitset<256> executable_;
    bool protected_ = false;
    MachineOptions options_;
    TrapHandler trap_;
    InterruptHandler interrupt_;
    std::string failure_;
    bool failed_ = false;
    std::uint64_t runBlocks_ = 0;
    std::uint64_t instructions_ = 0;
    std::vector<std::uint64_t> executedAt_;
};

}  // namespace tarn::emu
