#include "host/emu/Machine.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/core/Guest.h"
#include "host/emu/MemoryMap.h"

namespace tarn::emu {

namespace {

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw HostFault(std::string("emulator: ") + what + ": " + uc_strerror(err));
}

std::string hexLinear(std::uint64_t a) {
    char text[16];
    std::snprintf(text, sizeof text, "%05llX", static_cast<unsigned long long>(a));
    return text;
}

}  // namespace

static_assert(kMemoryBytes / kPageBytes == 256, "one bit a page");

void Machine::UnmapGuestMemory::operator()(std::uint8_t* p) const { ::munmap(p, kMemoryBytes); }

namespace {

// The guest's 1 MiB straight from the kernel: page-aligned and zero, and a
// page takes memory only once touched, so a session pays for the pages the
// plug-in and its host use rather than for the whole megabyte.
std::uint8_t* mapGuestMemory() {
    void* p = ::mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw HostFault(std::string("emulator: no memory for the guest: ") + std::strerror(errno));
    return static_cast<std::uint8_t*>(p);
}

}  // namespace

Machine::Machine(const MachineOptions& options) : memory_(mapGuestMemory()), options_(options) {
    executable_.set();
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "open");
    check(uc_mem_map_ptr(uc_, 0, kMemoryBytes, UC_PROT_ALL, memory_.get()), "map memory");
    // Every hook before the first run. The code hook covers the traps only; an
    // unbounded one would slow every instruction.
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), this, 1, 0), "block hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCode), this, options.trapBegin,
                      options.trapEnd),
          "trap hook");
    if (options.countInstructions) {
        executedAt_.assign(options.countEnd - options.countBegin + 1, 0);
        check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCount), this, options.countBegin,
                          options.countEnd),
              "count hook");
    }
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), this, 1, 0), "interrupt hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(onWriteProtected), this, 1, 0),
          "protection hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED | UC_HOOK_MEM_FETCH_PROT,
                      reinterpret_cast<void*>(onUnmapped), this, 1, 0),
          "unmapped hook");
    // With any write hook in place Unicorn keeps the instruction pointer exact in
    // memory hooks, so a stray write is reported at its instruction. This one
    // watches a byte that nothing writes.
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWriteProbe), this,
                      linear(kTrapSegment, 0x0FFF), linear(kTrapSegment, 0x0FFF)),
          "write probe");
}

Machine::~Machine() {
    if (uc_ != nullptr) uc_close(uc_);
}

// Unicorn 2.0 keeps no record of which RAM pages hold translated code, so every
// guest store to RAM looks for code to throw away (a page collection made and
// freed each time), which costs more than the store. An area that is written
// but never executed is mapped as device memory over the same bytes instead: a
// store there is one call of ours, and no code can be translated from it.
void Machine::protect(const std::vector<Area>& areas) {
    if (protected_) throw HostFault("emulator: the memory is protected once, before the first run");
    protected_ = true;
    check(uc_mem_protect(uc_, 0, kMemoryBytes, UC_PROT_READ), "protect");
    executable_.reset();
    for (const Area& area : areas) {
        const std::uint32_t size = area.end - area.begin;
        if ((area.protection & UC_PROT_EXEC) == 0 && (area.protection & UC_PROT_WRITE) != 0) {
            check(uc_mem_unmap(uc_, area.begin, size), "unmap a data area");
            check(uc_mmio_map(uc_, area.begin, size, onDataRead, memory_.get() + area.begin, onDataWrite,
                              memory_.get() + area.begin),
                  "map a data area");
            continue;
        }
        check(uc_mem_protect(uc_, area.begin, size, area.protection), "unprotect");
        if ((area.protection & UC_PROT_EXEC) == 0) continue;
        for (std::uint32_t page = area.begin / kPageBytes; page < area.end / kPageBytes; ++page) executable_.set(page);
    }
}

// Little-endian, as the guest's memory; each size a copy of its own width, not a
// call of memcpy with a variable length.
std::uint64_t Machine::onDataRead(uc_engine*, std::uint64_t offset, unsigned size, void* area) {
    const std::uint8_t* at = static_cast<const std::uint8_t*>(area) + offset;
    switch (size) {
        case 1: return *at;
        case 2: { std::uint16_t v; std::memcpy(&v, at, 2); return v; }
        case 4: { std::uint32_t v; std::memcpy(&v, at, 4); return v; }
        default: { std::uint64_t v; std::memcpy(&v, at, 8); return v; }
    }
}

void Machine::onDataWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* area) {
    std::uint8_t* at = static_cast<std::uint8_t*>(area) + offset;
    switch (size) {
        case 1: *at = static_cast<std::uint8_t>(value); break;
        case 2: { const auto v = static_cast<std::uint16_t>(value); std::memcpy(at, &v, 2); break; }
        case 4: { const auto v = static_cast<std::uint32_t>(value); std::memcpy(at, &v, 4); break; }
        default: std::memcpy(at, &value, 8); break;
    }
}

void Machine::read(std::uint32_t linear, void* out, std::size_t n) const {
    if (linear > kMemoryBytes || n > kMemoryBytes - linear) {
        std::memset(out, 0, n);
        return;
    }
    std::memcpy(out, memory_.get() + linear, n);
}

void Machine::write(std::uint32_t linear, const void* in, std::size_t n) {
    if (n == 0) return;
    if (linear > kMemoryBytes || n > kMemoryBytes - linear) throw HostFault("a write past the end of memory at linear " + hexLinear(linear));
    for (std::uint32_t page = linear / kPageBytes; page <= (linear + n - 1) / kPageBytes; ++page) {
        if (executable_.test(page)) {
            check(uc_mem_write(uc_, linear, in, n), "write memory");
            return;
        }
    }
    std::memcpy(memory_.get() + linear, in, n);
}

void Machine::run(std::uint16_t cs, std::uint16_t ip, std::uint32_t until) {
    failed_ = false;
    failure_.clear();
    runBlocks_ = 0;
    setReg16(UC_X86_REG_CS, cs);
    setReg32(UC_X86_REG_EIP, ip);
    const uc_err err = uc_emu_start(uc_, linear(cs, ip), until, 0, 0);
    if (failed_) throw HostFault(failure_);
    if (err != UC_ERR_OK) throw HostFault(std::string("the image stopped the emulator: ") + uc_strerror(err) + " at " + location());
}

namespace {

std::int32_t signedBytes(const std::uint8_t* at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | at[i];
    if (n == 1) return static_cast<std::int8_t>(v);
    if (n == 2) return static_cast<std::int16_t>(v);
    return static_cast<std::int32_t>(v);
}

// The offsets a block ending at offset `end` of its code segment may go to
// next, from the bytes before its end: a direct jump, conditional jump, loop or
// call (with or without the operand-size prefix) names its target there. A
// guess: bytes that only look like one add a block that no run enters.
void branchTargets(const std::uint8_t* segment, std::uint32_t end, std::vector<std::uint32_t>& out) {
    struct Form {
        std::uint32_t bytes;       // the instruction's length
        std::uint32_t immediate;   // its displacement's length
        bool (*matches)(const std::uint8_t* first);
    };
    static constexpr Form kForms[] = {
        {2, 1, [](const std::uint8_t* f) { return (*f >= 0x70 && *f <= 0x7F) || *f == 0xEB || (*f >= 0xE0 && *f <= 0xE3); }},
        {3, 2, [](const std::uint8_t* f) { return *f == 0xE8 || *f == 0xE9; }},
        {4, 2, [](const std::uint8_t* f) { return f[0] == 0x0F && f[1] >= 0x80 && f[1] <= 0x8F; }},
        {6, 4, [](const std::uint8_t* f) { return f[0] == 0x66 && (f[1] == 0xE8 || f[1] == 0xE9); }},
        {7, 4, [](const std::uint8_t* f) { return f[0] == 0x66 && f[1] == 0x0F && f[2] >= 0x80 && f[2] <= 0x8F; }},
    };
    for (const Form& form : kForms) {
        if (end < form.bytes) continue;
        const std::uint8_t* first = segment + end - form.bytes;
        if (!form.matches(first)) continue;
        const std::int64_t target = static_cast<std::int64_t>(end) + signedBytes(segment + end - form.immediate,
                                                                                   static_cast<int>(form.immediate));
        // A 16-bit displacement wraps in the segment; a 32-bit one must land in it.
        if (form.immediate < 4) out.push_back(static_cast<std::uint32_t>(target) & 0xFFFF);
        else if (target >= 0 && target <= 0xFFFF) out.push_back(static_cast<std::uint32_t>(target));
    }
}

}  // namespace

std::size_t Machine::translateAhead(std::uint16_t cs, std::uint32_t begin, std::uint32_t end) {
    const std::uint32_t base = linear(cs, 0);
    if (begin < base || end <= begin || end - base > 0x10000 || end > kMemoryBytes) return 0;
    const std::uint16_t runCs = reg16(UC_X86_REG_CS);
    setReg16(UC_X86_REG_CS, cs);
    std::vector<bool> made(end - begin, false);
    std::vector<std::uint32_t> next;   // offsets in the segment
    std::size_t blocks = 0;
    // A block at linear pc; false when Unicorn makes none there.
    auto translate = [&](std::uint32_t pc) {
        uc_tb tb{};
        if (uc_ctl_request_cache(uc_, pc, &tb) != UC_ERR_OK) return std::uint32_t{0};
        made[pc - begin] = true;
        ++blocks;
        const std::uint32_t blockEnd = pc + std::max<std::uint32_t>(tb.size, 1);
        next.push_back(blockEnd - base);   // the next instruction: a call's return, a branch not taken
        branchTargets(memory_.get() + base, blockEnd - base, next);
        return blockEnd;
    };
    // Block after block through the segment, then every branch target inside it.
    for (std::uint32_t pc = begin; pc < end;) {
        const std::uint32_t blockEnd = translate(pc);
        if (blockEnd == 0) break;
        pc = blockEnd;
    }
    while (!next.empty()) {
        const std::uint32_t pc = base + next.back();
        next.pop_back();
        if (pc >= begin && pc < end && !made[pc - begin]) translate(pc);
    }
    setReg16(UC_X86_REG_CS, runCs);
    return blocks;
}

void Machine::fail(std::string message) {
    if (!failed_) {
        failed_ = true;
        failure_ = std::move(message);
    }
    uc_emu_stop(uc_);
}

void Machine::stop() { uc_emu_stop(uc_); }

std::uint16_t Machine::reg16(int reg) const {
    std::uint16_t value = 0;
    uc_reg_read(uc_, reg, &value);
    return value;
}

std::uint32_t Machine::reg32(int reg) const {
    std::uint32_t value = 0;
    uc_reg_read(uc_, reg, &value);
    return value;
}

void Machine::setReg16(int reg, std::uint16_t value) { uc_reg_write(uc_, reg, &value); }
void Machine::setReg32(int reg, std::uint32_t value) { uc_reg_write(uc_, reg, &value); }

void Machine::setRegs(std::initializer_list<RegValue> values) {
    constexpr std::size_t kMost = 16;
    if (values.size() > kMost) throw HostFault("emulator: more registers at once than a batch holds");
    int regs[kMost];
    std::uint32_t held[kMost];
    void* pointers[kMost];
    std::size_t n = 0;
    for (const RegValue& v : values) {
        regs[n] = v.reg;
        held[n] = v.value;   // little-endian: a 16-bit register reads the low word
        pointers[n] = &held[n];
        ++n;
    }
    check(uc_reg_write_batch(uc_, regs, pointers, static_cast<int>(n)), "write registers");
}

// Unicorn 2.0 reports EIP in memory hooks sometimes as an offset, sometimes as
// CS * 16 + IP; the image runs at segments from 0x1000 up, where the two differ.
std::string Machine::location() const {
    const std::uint16_t cs = reg16(UC_X86_REG_CS);
    std::uint32_t eip = reg32(UC_X86_REG_EIP);
    const std::uint32_t base = linear(cs, 0);
    const std::uint32_t ip = (eip >= base && eip - base <= 0xFFFF && eip > 0xFFFF) ? eip - base : (eip & 0xFFFF);
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", cs, ip);
    return text;
}

std::string Machine::location(std::uint32_t linearAddress) const {
    const std::uint16_t cs = reg16(UC_X86_REG_CS);
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", cs, static_cast<unsigned>((linearAddress - linear(cs, 0)) & 0xFFFF));
    return text;
}

void Machine::onBlock(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
    auto* m = static_cast<Machine*>(self);
    if (++m->runBlocks_ > m->options_.blockBudget) {
        m->fail("the image ran past its budget of " + std::to_string(m->options_.blockBudget) +
                " basic blocks without returning (a runaway loop?), last at " +
                m->location(static_cast<std::uint32_t>(address)));
    } else if (m->runBlocks_ % kWatchdogBlocks == 0 && m->options_.watchdog) {
        std::string why = m->options_.watchdog();
        if (!why.empty()) m->fail(why + ", last at " + m->location(static_cast<std::uint32_t>(address)));
    }
}

void Machine::onCode(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
    auto* m = static_cast<Machine*>(self);
    if (!m->trap_) return;
    // Nothing may unwind through the emulator's C code.
    try {
        m->trap_(static_cast<std::uint32_t>(address));
    } catch (const std::exception& e) {
        m->fail(e.what());
    }
}

// The hook is bounded to [countBegin, countEnd]; the check keeps the table safe all the same.
void Machine::onCount(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
    auto* m = static_cast<Machine*>(self);
    ++m->instructions_;
    const std::uint64_t at = address - m->options_.countBegin;
    if (at < m->executedAt_.size()) ++m->executedAt_[static_cast<std::size_t>(at)];
}

void Machine::onInterrupt(uc_engine*, std::uint32_t number, void* self) {
    auto* m = static_cast<Machine*>(self);
    if (!m->interrupt_) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X", number);
        m->fail(std::string("the image raised INT ") + text + "h at " + m->location());
        return;
    }
    try {
        m->interrupt_(number);
    } catch (const std::exception& e) {
        m->fail(e.what());
    }
}

bool Machine::onWriteProtected(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* self) {
    auto* m = static_cast<Machine*>(self);
    m->fail("the image wrote " + std::to_string(size) + " bytes at linear " + hexLinear(address) +
            ", outside its data segment and the host stack, at " + m->location());
    return false;
}

bool Machine::onUnmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* self) {
    auto* m = static_cast<Machine*>(self);
    const char* what = type == UC_MEM_FETCH_PROT ? "executed data" : "touched unmapped memory";
    m->fail(std::string("the image ") + what + " at linear " + hexLinear(address) + ", at " + m->location());
    return false;
}

}  // namespace tarn::emu
