/*
 * Loads an MZ file into a fresh machine and lets it run until it ends itself through INT 20h or
 * INT 21h function 4Ch. Checking and running both start from loadableImage, so relocations are
 * patched only after their bounds have been tested. A run builds the PSP and the relocated image,
 * sets the page rights and installs the interrupt handler before it sets the registers and starts.
 * The handler fills in the output and exit code that the run returns.
 */
#include "host/emu/DosRunner.h"

#include <cstdio>

#include "host/core/Guest.h"
#include "host/emu/Machine.h"
#include "host/emu/MemoryMap.h"
#include "host/emu/MzImage.h"

namespace tarn {

namespace {

using namespace emu;

constexpr std::uint8_t kDosInterrupt = 0x21;
constexpr std::uint8_t kTerminateInterrupt = 0x20;
constexpr std::uint8_t kPrintString = 0x09;
constexpr std::uint8_t kExitProcess = 0x4C;
constexpr char kStringEnd = '$';
constexpr std::uint8_t kInt = 0xCD;
constexpr std::uint16_t kPspBytes = 0x100;

std::string hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// The image read, with what its load needs checked before anything runs.
MzImage loadableImage(const std::filesystem::path& file) {
    MzImage image = MzImage::read(file);
    if (linear(kLoadSegment, 0) + image.memoryBytes() > kHostArenaBegin)
        throw HostFault("the program does not fit in memory");
    // The whole word must lie in the load module, since runDosEntry patches it without another
    // test: with 200h bytes, a relocation at 1FEh passes and one at 1FFh is refused.
    for (const auto& [offset, segment] : image.relocations)
        if (linear(segment, offset) + 2 > image.loadModule.size()) throw HostFault("MZ relocation outside the load module");
    return image;
}

}  // namespace

void checkDosImage(const std::filesystem::path& file) { loadableImage(file); }

DosRunResult runDosEntry(const std::filesystem::path& file, std::uint64_t blockBudget) {
    const MzImage image = loadableImage(file);
    const std::uint32_t loadBase = linear(kLoadSegment, 0);

    MachineOptions options;
    options.blockBudget = blockBudget;
    Machine m(options);
    uc_engine* uc = m.uc();

    // The PSP starts with INT 20h, as DOS makes it.
    std::vector<std::uint8_t> psp(kPspBytes, 0);
    psp[0] = kInt;
    psp[1] = kTerminateInterrupt;
    uc_mem_write(uc, linear(kPspSegment, 0), psp.data(), psp.size());
    // Memory behind the load module holds the fill byte, so a program cannot count on finding
    // zeros there.
    std::vector<std::uint8_t> memory(image.memoryBytes(), kFillByte);
    std::copy(image.loadModule.begin(), image.loadModule.end(), memory.begin());
    for (const auto& [offset, segment] : image.relocations) {
        const std::uint32_t at = linear(segment, offset);
        // The word holds a segment counted from the image's start: 0012h loaded at segment 1000h
        // would become 1012h, stored low byte first.
        const std::uint16_t value = static_cast<std::uint16_t>((memory[at] | (memory[at + 1] << 8)) + kLoadSegment);
        memory[at] = static_cast<std::uint8_t>(value);
        memory[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    uc_mem_write(uc, loadBase, memory.data(), memory.size());
    const std::uint32_t end = pageCeil(loadBase + image.memoryBytes());
    // Rights go by whole pages, so the start is rounded down and the end up.
    m.protect({{linear(kPspSegment, 0) & ~(kPageBytes - 1), end, UC_PROT_ALL}});

    DosRunResult result;
    m.setInterruptHandler([&](std::uint32_t number) {
        const std::uint8_t ah = static_cast<std::uint8_t>(m.reg16(UC_X86_REG_AX) >> 8);
        if (number == kTerminateInterrupt) {
            result.exitCode = 0;
            m.stop();
        } else if (number == kDosInterrupt && ah == kPrintString) {
            const std::uint16_t ds = m.reg16(UC_X86_REG_DS);
            std::uint16_t dx = m.reg16(UC_X86_REG_DX);
            // DX wraps from FFFFh to 0 within the segment, so 10000h bytes without a "$" mean that
            // each offset was read once.
            for (std::uint32_t n = 0;; ++n, ++dx) {
                if (n > 0xFFFF) throw HostFault("DOS function 09h: no \"$\" in the whole segment");
                char c = 0;
                uc_mem_read(uc, linear(ds, dx), &c, 1);
                if (c == kStringEnd) break;
                result.output.push_back(c);
            }
        } else if (number == kDosInterrupt && ah == kExitProcess) {
            // AL alone is the code, 0 to 255, which leaves -1 free to mean "not ended".
            result.exitCode = m.reg16(UC_X86_REG_AX) & 0xFF;
            m.stop();
        } else {
            m.fail("the program asked for INT " + hex2(number) + "h function " + hex2(ah) +
                   "h, which this DOS does not provide, at " + m.location());
        }
    });

    m.setReg16(UC_X86_REG_DS, kPspSegment);
    m.setReg16(UC_X86_REG_ES, kPspSegment);
    // SS and CS in the MZ header count from the load segment, while DS and ES point at the PSP.
    m.setReg16(UC_X86_REG_SS, static_cast<std::uint16_t>(kLoadSegment + image.initialSs));
    m.setReg32(UC_X86_REG_ESP, image.initialSp);
    m.run(static_cast<std::uint16_t>(kLoadSegment + image.initialCs), image.initialIp, kHostArenaEnd);
    if (result.exitCode < 0) throw HostFault("the program stopped without ending through DOS, at " + m.location());
    return result;
}

}  // namespace tarn
