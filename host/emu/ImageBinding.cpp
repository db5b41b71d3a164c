#include "host/emu/ImageBinding.h"

#include <algorithm>
#include <cstdio>

#include "host/core/HandoverPlacement.h"
#include "host/core/HostCore.h"
#include "host/core/handlers/ServiceSignatures.h"
#include "host/emu/MemoryMap.h"
#include "host/emu/TrapArgs.h"
#include "runtime/HostData.h"
#include "runtime/image/ImageLayout.h"
#include "services/CallerRegisters.h"

namespace tarn::emu {

namespace {

// Register values a Borland caller might have, so that anything the image does
// not give back shows; and the garbage a 16-bit host leaves in what it need
// not keep (AX BX CX DX ES and the upper halves of every 32-bit register).
using services::kCallerBp;
using services::kCallerDi;
using services::kCallerSi;
constexpr std::uint32_t kClobberedHigh = 0xDEAD0000;
constexpr std::uint16_t kClobberedWord = 0xC10B;
constexpr std::uint16_t kClobberedSegment = 0x0BAD;
constexpr std::uint32_t kCallerFlags = 0x0202;   // IF set, DF clear
constexpr std::uint32_t kDirectionFlag = 0x0400;

constexpr std::uint32_t kTrapArea = linear(kTrapSegment, 0);
constexpr std::uint32_t kTrapAreaEnd = linear(kTrapSegment, kReturnTrapOffset);
constexpr std::uint32_t kHostStackBase = linear(kHostStackSegment, 0);
// Bytes before the data segment where prepare() starts no block. A block that
// still runs into the data (bytes that only look like code) faults there as a
// run would, and the preparation is given up: each load then makes its own.
constexpr std::uint32_t kSweepMargin = 32;

std::string hex4(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

}  // namespace

ImageBinding::ImageBinding(MzImage image, ImageLayout layout, const EmulatorOptions& options)
    : image_(std::move(image)), layout_(layout), options_(options), loadSegment_(loadSegmentFor(layout.dataParagraph)),
      dataSegment_(static_cast<std::uint16_t>(loadSegment_ + layout.dataParagraph)) {
    if (image_.memoryBytes() > kHostArenaBegin - linear(loadSegment_, 0)) {
        throw HostFault("the image needs more memory than the emulated host gives it");
    }
}

ImageBinding::~ImageBinding() = default;

std::uint32_t ImageBinding::imageBase() const { return linear(loadSegment_, 0); }

void ImageBinding::requireLoaded(const char* what) const {
    if (machine_ == nullptr) throw HostFault(std::string(what) + ": the image is not loaded");
}

std::uint16_t ImageBinding::imageWord(std::uint32_t dataOffset) const {
    std::uint16_t value = 0;
    machine_->read(linear(dataSegment_, 0) + dataOffset, &value, sizeof value);
    return value;
}

std::uint32_t ImageBinding::headerFarPointer(std::uint16_t field) const {
    std::uint32_t value = 0;
    uc_mem_read(machine_->uc(), imageBase() + field, &value, sizeof value);
    return value;
}

void ImageBinding::makeMachine() {
    MachineOptions machineOptions;
    machineOptions.countInstructions = options_.countInstructions;
    machineOptions.countBegin = imageBase();
    // The code segment only, where the image's code is (at least one paragraph,
    // so that the hook's range never turns into "everywhere").
    const std::uint32_t codeBytes = std::max<std::uint32_t>(layout_.dataParagraph, 1) * 16u;
    machineOptions.countEnd = imageBase() + codeBytes - 1;
    machineOptions.trapBegin = kTrapArea;
    machineOptions.trapEnd = kTrapAreaEnd - 1;
    machineOptions.blockBudget = options_.instructionBudget;
    machineOptions.watchdog = [this] { return core_ != nullptr ? core_->entryOverTime() : std::string(); };
    machine_ = std::make_unique<Machine>(machineOptions);
    machine_->setTrapHandler([this](std::uint32_t address) { serviceTrap(address); });
}

void ImageBinding::load(HostCore& core, const HostHandover& handover) {
    // A prepared engine (see prepare()) holds the image as placed, nothing run.
    const bool prepared = prepared_;
    prepared_ = false;
    if (!prepared) {
        if (machine_ != nullptr) unload();
        makeMachine();
    }
    memory_ = std::make_unique<EmulatedMemory>(*machine_, imageBase(), image_.memoryBytes(), dataSegment_);
    placeImage(prepared);
    core.beginLoad();
    core_ = &core;
    fillHostAreas(handover);
    if (options_.failMallocAt && *options_.failMallocAt <= 0xFFFF) {
        const auto failAt = static_cast<std::uint16_t>(*options_.failMallocAt);
        machine_->write(linear(dataSegment_, layout_.heapFailAt), &failAt, sizeof failAt);
    }
    if (!prepared) protectImage();
}

// The image writes its data segment and the host stack it is entered on, and
// nothing else: not even its code, whose pages stay read-only. It executes
// its code segment and the traps, and nothing else.
void ImageBinding::protectImage() {
    const std::uint32_t imageEnd = pageCeil(imageBase() + image_.memoryBytes());
    const std::uint32_t codePage = imageBase() / kPageBytes * kPageBytes;
    const std::uint32_t dataPage = linear(dataSegment_, 0);
    std::vector<Machine::Area> areas;
    if (dataPage > codePage) areas.push_back({codePage, dataPage, UC_PROT_READ | UC_PROT_EXEC});
    areas.push_back({dataPage, imageEnd, UC_PROT_READ | UC_PROT_WRITE});
    areas.push_back({kHostStackBase, kHostStackBase + kPageBytes, UC_PROT_READ | UC_PROT_WRITE});
    areas.push_back({kTrapArea, kTrapArea + kPageBytes, UC_PROT_READ | UC_PROT_EXEC});
    machine_->protect(areas);
}

// The load module at the load segment with its relocations applied as DOS
// applies them, the rest of its memory as DOS leaves it (not zeroed), and the
// service traps. On a prepared engine the code and the traps are in place and
// unchanged (the image cannot write them), and its data is placed afresh.
void ImageBinding::placeImage(bool dataOnly) {
    uc_engine* uc = machine_->uc();
    std::vector<std::uint8_t> memory(image_.memoryBytes(), kFillByte);
    std::copy(image_.loadModule.begin(), image_.loadModule.end(), memory.begin());
    for (const auto& [offset, segment] : image_.relocations) {
        const std::uint32_t at = linear(segment, offset);
        if (at + 2 > image_.loadModule.size()) throw HostFault("MZ relocation outside the load module");
        const std::uint16_t value = static_cast<std::uint16_t>((memory[at] | (memory[at + 1] << 8)) + loadSegment_);
        memory[at] = static_cast<std::uint8_t>(value);
        memory[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    if (dataOnly) {
        const std::uint32_t dataAt = std::min<std::uint32_t>(linear(dataSegment_, 0) - imageBase(), memory.size());
        machine_->write(imageBase() + dataAt, memory.data() + dataAt, memory.size() - dataAt);
        return;
    }
    uc_mem_write(uc, imageBase(), memory.data(), memory.size());
    std::vector<std::uint8_t> traps(kReturnTrapOffset + 1, kFarReturn);
    traps[kReturnTrapOffset] = kHalt;
    uc_mem_write(uc, kTrapArea, traps.data(), traps.size());
}

// The engine of the next load made now: the image placed and protected as a
// load does, and its code translated by a sweep of the code segment (from
// inside a run that enters slot 0's trap and returns, as Unicorn translates
// with a run's state). No code of the image runs.
void ImageBinding::prepare() {
    makeMachine();
    placeImage(false);
    protectImage();
    Machine& m = *machine_;
    const std::uint16_t back[2] = {kReturnTrapOffset, kTrapSegment};
    const auto sp = static_cast<std::uint16_t>(kHostStackTop - sizeof back);
    m.write(linear(kHostStackSegment, sp), back, sizeof back);
    m.setRegs({{UC_X86_REG_DS, kHostDataSegment},
               {UC_X86_REG_ES, kHostDataSegment},
               {UC_X86_REG_SS, kHostStackSegment},
               {UC_X86_REG_ESP, sp},
               {UC_X86_REG_EFLAGS, kCallerFlags}});
    const std::uint32_t begin = imageBase() + TW_HEADER_BYTES;
    const std::uint32_t end = linear(dataSegment_, 0) > kSweepMargin ? linear(dataSegment_, 0) - kSweepMargin : 0;
    m.setTrapHandler([this, begin, end](std::uint32_t) { machine_->translateAhead(loadSegment_, begin, end); });
    m.run(kTrapSegment, 0, kTrapAreaEnd);
    const std::uint16_t untouched[2] = {0, 0};
    m.write(linear(kHostStackSegment, sp), untouched, sizeof untouched);
    m.setTrapHandler([this](std::uint32_t address) { serviceTrap(address); });
    prepared_ = true;
}

// What the host does before it calls any entry: its data segment into the
// header, a trap for every slot into the service table, its variables into the
// data block, its records into its own memory.
void ImageBinding::fillHostAreas(const HostHandover& handover) {
    Machine& m = *machine_;
    const std::uint16_t hostDs = kHostDataSegment;
    m.write(imageBase() + TW_HEADER_HOST_DATA_SEGMENT, &hostDs, sizeof hostDs);

    const Addr table = EmulatedMemory::fromFarPointer(headerFarPointer(TW_HEADER_SERVICE_TABLE));
    std::vector<std::uint16_t> slots;
    for (std::uint16_t slot = 0; slot < TW_SERVICE_SLOTS; ++slot) {
        slots.push_back(slot);
        slots.push_back(kTrapSegment);
    }
    m.write(static_cast<std::uint32_t>(table), slots.data(), slots.size() * sizeof slots[0]);

    const PlacedHandover placed = HandoverPlacement::place(*core_, *memory_, handover);
    std::vector<std::uint8_t> block(host::kDataBlockSize, 0);
    auto putWord = [&](std::uint16_t at, std::uint16_t v) {
        block[at] = static_cast<std::uint8_t>(v);
        block[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto putPointer = [&](std::uint16_t at, Addr a) {
        const std::uint32_t far = memory_->toFarPointer(a);
        putWord(at, static_cast<std::uint16_t>(far));
        putWord(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(far >> 16));
    };
    putPointer(host::kDataUserRecord, placed.userRecord);
    putWord(host::kDataNodeNumber, static_cast<std::uint16_t>(handover.nodeNumber));
    putPointer(host::kDataDirectory7, placed.directory7);
    putPointer(host::kDataSystemDirectory, placed.systemDirectory);
    putPointer(host::kDataConfigRecord, placed.configRecord);
    const Addr dataBlock = EmulatedMemory::fromFarPointer(headerFarPointer(TW_HEADER_DATA_BLOCK));
    m.write(static_cast<std::uint32_t>(dataBlock), block.data(), block.size());
}

std::uint16_t ImageBinding::enter(std::uint16_t headerField, const std::vector<std::uint16_t>& args, bool expectZero) {
    Machine& m = *machine_;
    uc_engine* uc = m.uc();
    const std::uint32_t entry = headerFarPointer(headerField);
    // The host's frame: arguments right to left, then the far return address.
    std::uint16_t sp = kHostStackTop;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        sp = static_cast<std::uint16_t>(sp - 2);
        uc_mem_write(uc, linear(kHostStackSegment, sp), &*it, 2);
    }
    const std::uint16_t spAfterReturn = sp;
    const std::uint16_t returnAddress[2] = {kReturnTrapOffset, kTrapSegment};
    sp = static_cast<std::uint16_t>(sp - 4);
    uc_mem_write(uc, linear(kHostStackSegment, sp), returnAddress, sizeof returnAddress);

    m.setReg16(UC_X86_REG_DS, kHostDataSegment);
    m.setReg16(UC_X86_REG_ES, kHostDataSegment);
    m.setReg16(UC_X86_REG_FS, kClobberedSegment);
    m.setReg16(UC_X86_REG_GS, kClobberedSegment);
    m.setReg16(UC_X86_REG_SS, kHostStackSegment);
    m.setReg32(UC_X86_REG_ESP, kClobberedHigh | sp);
    m.setReg32(UC_X86_REG_EBP, kClobberedHigh | kCallerBp);
    m.setReg32(UC_X86_REG_ESI, kClobberedHigh | kCallerSi);
    m.setReg32(UC_X86_REG_EDI, kClobberedHigh | kCallerDi);
    for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX}) {
        m.setReg32(reg, kClobberedHigh | kClobberedWord);
    }
    m.setReg32(UC_X86_REG_EFLAGS, kCallerFlags);

    // Until the entry comes back, nothing has been given back.
    lastCheck_.registersRestored = false;
    lastCheck_.detail = "the entry did not return to the host";
    m.run(static_cast<std::uint16_t>(entry >> 16), static_cast<std::uint16_t>(entry), kTrapAreaEnd);
    checkStackGuard();
    if (m.reg16(UC_X86_REG_CS) != kTrapSegment || (m.reg32(UC_X86_REG_EIP) & 0xFFFF) != kReturnTrapOffset) {
        throw HostFault("the entry did not return to its caller (stopped at " + m.location() + ")");
    }

    std::string detail;
    auto expect = [&](const char* name, std::uint16_t got, std::uint16_t want) {
        if (got == want) return;
        if (!detail.empty()) detail += ", ";
        detail += std::string(name) + " " + hex4(got) + " instead of " + hex4(want);
    };
    expect("DS", m.reg16(UC_X86_REG_DS), kHostDataSegment);
    expect("SS", m.reg16(UC_X86_REG_SS), kHostStackSegment);
    expect("SP", m.reg16(UC_X86_REG_SP), spAfterReturn);
    expect("SI", m.reg16(UC_X86_REG_SI), kCallerSi);
    expect("DI", m.reg16(UC_X86_REG_DI), kCallerDi);
    expect("BP", m.reg16(UC_X86_REG_BP), kCallerBp);
    const std::uint16_t ax = m.reg16(UC_X86_REG_AX);
    if (expectZero) expect("AX", ax, 0);
    // A Borland caller's string instructions assume the direction flag clear.
    if (m.reg32(UC_X86_REG_EFLAGS) & kDirectionFlag) {
        if (!detail.empty()) detail += ", ";
        detail += "direction flag set";
    }
    lastCheck_.registersRestored = detail.empty();
    lastCheck_.detail = detail;
    return ax;
}

// The init and exit routines have no result to report a bad return in, so a
// register not given back fails the load (main's check goes to the caller).
void ImageBinding::callInit() {
    requireLoaded("init");
    enter(TW_HEADER_INIT_ROUTINE, {}, false);
    if (!lastCheck_.registersRestored) {
        throw HostFault("the init routine did not give the host its registers back: " + lastCheck_.detail);
    }
}

std::int16_t ImageBinding::callMain(std::int16_t a, std::int16_t b, std::int16_t c) {
    requireLoaded("main entry");
    return static_cast<std::int16_t>(enter(TW_HEADER_MAIN_ENTRY,
                                           {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                            static_cast<std::uint16_t>(c)},
                                           true));
}

void ImageBinding::callExit() {
    requireLoaded("exit");
    enter(TW_HEADER_EXIT_ROUTINE, {}, false);
    if (!lastCheck_.registersRestored) {
        throw HostFault("the exit routine did not give the host its registers back: " + lastCheck_.detail);
    }
}

bool ImageBinding::canTake(const MzImage& image, const EmulatorOptions& options) {
    const bool same = prepared_ && image.loadModule == image_.loadModule && image.relocations == image_.relocations &&
                      image.memoryBytes() == image_.memoryBytes() && !options.countInstructions &&
                      !options_.countInstructions && options.instructionBudget == options_.instructionBudget;
    if (same) options_.failMallocAt = options.failMallocAt;
    return same;
}

void ImageBinding::unload() {
    if (machine_ != nullptr) last_ = figures();
    if (core_ != nullptr && memory_ != nullptr) core_->endLoad(*memory_);
    memory_.reset();
    machine_.reset();
    core_ = nullptr;
}

void ImageBinding::serviceTrap(std::uint32_t address) {
    Machine& m = *machine_;
    const std::uint32_t offset = address - kTrapArea;
    if (offset >= TW_SERVICE_SLOTS) return;   // the return trap: the run ends there
    const auto slot = static_cast<std::uint8_t>(offset);
    const ServiceSignature* signature = signatureOf(slot);
    const std::uint16_t ds = m.reg16(UC_X86_REG_DS);
    if (ds != kHostDataSegment) {
        // The name only for the message: a trap is made for every host call.
        const std::string name = signature != nullptr ? std::string(signature->name) : "slot " + std::to_string(slot);
        m.fail("host service " + name + " (slot " + std::to_string(slot) + ") called with DS = " + hex4(ds) +
               " instead of the host's data segment " + hex4(kHostDataSegment));
        return;
    }
    checkStackGuard();
    TrapArgs args(m, signature);
    const std::uint64_t result = core_->call(slot, *memory_, args);

    std::uint16_t ax = kClobberedWord, dx = kClobberedWord;
    const ResultKind kind = signature != nullptr ? signature->result : ResultKind::None;
    if (kind == ResultKind::Word) {
        ax = static_cast<std::uint16_t>(result);
    } else if (kind == ResultKind::Long) {
        ax = static_cast<std::uint16_t>(result);
        dx = static_cast<std::uint16_t>(result >> 16);
    } else if (kind == ResultKind::Pointer) {
        const std::uint32_t far = memory_->toFarPointer(result);
        ax = static_cast<std::uint16_t>(far);
        dx = static_cast<std::uint16_t>(far >> 16);
    }
    // A 16-bit host keeps SI, DI, BP, DS and SS:SP; the rest is fair game.
    // In one call into Unicorn: this runs for every host call.
    m.setRegs({{UC_X86_REG_EAX, kClobberedHigh | ax},
               {UC_X86_REG_EDX, kClobberedHigh | dx},
               {UC_X86_REG_EBX, kClobberedHigh | kClobberedWord},
               {UC_X86_REG_ECX, kClobberedHigh | kClobberedWord},
               {UC_X86_REG_ESI, kClobberedHigh | m.reg16(UC_X86_REG_SI)},
               {UC_X86_REG_EDI, kClobberedHigh | m.reg16(UC_X86_REG_DI)},
               {UC_X86_REG_EBP, kClobberedHigh | m.reg16(UC_X86_REG_BP)},
               {UC_X86_REG_ES, kClobberedSegment},
               {UC_X86_REG_FS, kClobberedSegment}});
}

void ImageBinding::checkStackGuard() {
    std::uint8_t guard[kStackGuardBytes];
    machine_->read(linear(dataSegment_, layout_.stackBase), guard, sizeof guard);
    for (std::uint8_t b : guard) {
        if (b != kFillByte) {
            throw HostFault("the plug-in overran its stack of " +
                            std::to_string(layout_.stackTop - layout_.stackBase) + " bytes");
        }
    }
}

std::uint16_t ImageBinding::stackHighWater() const {
    const std::uint32_t size = layout_.stackTop - layout_.stackBase;
    std::vector<std::uint8_t> stack(size);
    machine_->read(linear(dataSegment_, layout_.stackBase), stack.data(), size);
    std::uint32_t untouched = 0;
    while (untouched < size && stack[untouched] == kFillByte) ++untouched;
    return static_cast<std::uint16_t>(size - untouched);
}

RunFigures ImageBinding::figures() const {
    if (machine_ == nullptr) return last_;
    RunFigures figures;
    figures.stackHighWater = stackHighWater();
    figures.heapHighWater = imageWord(layout_.heapPeak);
    figures.instructions = machine_->instructions();
    figures.instructionsAt = machine_->instructionsAt();
    return figures;
}

}  // namespace tarn::emu

namespace tarn {

namespace {

// The binding prepareEmulatedBinding made, for this process's first load.
std::unique_ptr<emu::ImageBinding>& preparedBinding() {
    static std::unique_ptr<emu::ImageBinding> prepared;
    return prepared;
}

}  // namespace

void prepareEmulatedBinding(const std::filesystem::path& image, const EmulatorOptions& options) {
    emu::MzImage mz = emu::MzImage::read(image);
    emu::ImageLayout layout = emu::ImageLayout::read(mz);
    auto binding = std::make_unique<emu::ImageBinding>(std::move(mz), layout, options);
    binding->prepare();
    preparedBinding() = std::move(binding);
}

std::unique_ptr<Binding> makeEmulatedBinding(const std::filesystem::path& image, const EmulatorOptions& options) {
    // Read every time, so that an image replaced since the engine was prepared is the one that runs.
    emu::MzImage mz = emu::MzImage::read(image);
    emu::ImageLayout layout = emu::ImageLayout::read(mz);
    if (std::unique_ptr<emu::ImageBinding>& prepared = preparedBinding(); prepared && prepared->canTake(mz, options))
        return std::move(prepared);
    return std::make_unique<emu::ImageBinding>(std::move(mz), layout, options);
}

}  // namespace tarn
