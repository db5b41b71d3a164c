#include "host/native/NativeServices.h"

#include <array>
#include <cstdarg>
#include <exception>
#include <optional>

#include "host/core/HandoverPlacement.h"
#include "host/core/HostCore.h"
#include "host/core/handlers/ServiceSignatures.h"
#include "host/native/ActiveHost.h"
#include "host/native/DirectServices.h"
#include "host/native/NativeMemory.h"

namespace tarn {

ActiveHost theActiveHost;

// The text has to survive the longjmp out of a thunk: dispatch writes it before the jump and
// takeFault collects it after. A later fault overwrites text that nobody took.
std::string& faultMessage() {
    static std::string message;
    return message;
}

namespace {

ActiveHost& activeHost() { return theActiveHost; }

class NativeVarArgs : public VarArgs {
public:
    // Reads from a copy, so the thunk's own list stays where va_start left it. The copy needs a
    // va_end of its own, which the destructor gives it.
    explicit NativeVarArgs(std::va_list* source) { va_copy(list_, *source); }
    ~NativeVarArgs() override { va_end(list_); }
    // Each variadic argument was passed as a whole uintptr_t, so it must be read at that width and
    // then cut: 0x12345 becomes 0x2345.
    std::uint16_t nextWord() override { return static_cast<std::uint16_t>(va_arg(list_, std::uintptr_t)); }
    std::uint32_t nextLong() override { return static_cast<std::uint32_t>(va_arg(list_, std::uintptr_t)); }
    Addr nextPointer() override { return va_arg(list_, std::uintptr_t); }

private:
    std::va_list list_;
};

class NativeCallArgs : public CallArgs {
public:
    NativeCallArgs(const std::uintptr_t* fixed, int count, std::va_list* rest)
        : fixed_(fixed), count_(count), rest_(rest) {}
    std::uint16_t word(int i) override { return static_cast<std::uint16_t>(at(i)); }
    std::uint32_t dword(int i) override { return static_cast<std::uint32_t>(at(i)); }
    Addr pointer(int i) override { return at(i); }
    // The reader is made on the first request and kept, so a second request goes on after the last
    // argument read instead of starting again.
    VarArgs& varargs() override {
        if (rest_ == nullptr) throw HostFault("a service without variable arguments asked for them");
        if (!varargs_) varargs_.emplace(rest_);
        return *varargs_;
    }

private:
    // With count_ 2, indexes 0 and 1 pass while -1 and 2 fault. The check also keeps fixed0's null
    // array from being read.
    std::uintptr_t at(int i) const {
        if (i < 0 || i >= count_) throw HostFault("a service read an argument it was not given");
        return fixed_[i];
    }
    // Borrowed from the thunk's stack frame, as is rest_, so this object must not outlive the
    // dispatch call.
    const std::uintptr_t* fixed_;
    int count_;
    std::va_list* rest_;
    std::optional<NativeVarArgs> varargs_;
};

using Word = std::uintptr_t;

// The slot number is a template argument because the plug-in calls a bare function pointer, which
// has no room to carry it. raiseFault does not return, so the zero in r is not handed back after a
// fault.
template <std::uint8_t S>
Word fixed0() {
    Word r = 0;
    if (!NativeServices::dispatch(S, nullptr, 0, nullptr, r)) NativeServices::raiseFault();
    return r;
}
template <std::uint8_t S>
Word fixed1(Word a) {
    const Word v[] = {a};
    Word r = 0;
    if (!NativeServices::dispatch(S, v, 1, nullptr, r)) NativeServices::raiseFault();
    return r;
}
template <std::uint8_t S>
Word fixed2(Word a, Word b) {
    const Word v[] = {a, b};
    Word r = 0;
    if (!NativeServices::dispatch(S, v, 2, nullptr, r)) NativeServices::raiseFault();
    return r;
}
template <std::uint8_t S>
Word fixed3(Word a, Word b, Word c) {
    const Word v[] = {a, b, c};
    Word r = 0;
    if (!NativeServices::dispatch(S, v, 3, nullptr, r)) NativeServices::raiseFault();
    return r;
}
template <std::uint8_t S>
Word fixed4(Word a, Word b, Word c, Word d) {
    const Word v[] = {a, b, c, d};
    Word r = 0;
    if (!NativeServices::dispatch(S, v, 4, nullptr, r)) NativeServices::raiseFault();
    return r;
}
template <std::uint8_t S>
Word variadic1(Word a, ...) {
    const Word v[] = {a};
    std::va_list rest;
    va_start(rest, a);
    Word r = 0;
    const bool ok = NativeServices::dispatch(S, v, 1, &rest, r);
    // The list has to be closed before raiseFault, which leaves this frame by a jump or a throw
    // and would skip a later va_end.
    va_end(rest);
    if (!ok) NativeServices::raiseFault();
    return r;
}
template <std::uint8_t S>
Word variadic2(Word a, Word b, ...) {
    const Word v[] = {a, b};
    std::va_list rest;
    va_start(rest, b);
    Word r = 0;
    const bool ok = NativeServices::dispatch(S, v, 2, &rest, r);
    va_end(rest);
    if (!ok) NativeServices::raiseFault();
    return r;
}

// Every shape a slot's thunk can take; the slot's signature picks one.
struct SlotThunks {
    Word (*f0)();
    Word (*f1)(Word);
    Word (*f2)(Word, Word);
    Word (*f3)(Word, Word, Word);
    Word (*f4)(Word, Word, Word, Word);
    Word (*v1)(Word, ...);
    Word (*v2)(Word, Word, ...);
};

// Entry n holds the seven thunk shapes instantiated for slot n, so entry 5 starts with fixed0<5>.
template <std::size_t... S>
constexpr std::array<SlotThunks, sizeof...(S)> makeThunks(std::index_sequence<S...>) {
    return {{SlotThunks{fixed0<S>, fixed1<S>, fixed2<S>, fixed3<S>, fixed4<S>, variadic1<S>, variadic2<S>}...}};
}

constexpr std::array<SlotThunks, NativeServices::kSlots> kThunks =
    makeThunks(std::make_index_sequence<NativeServices::kSlots>());

// For a slot without a direct service, three fixed arguments give f3, and one fixed argument
// followed by variadic ones gives v1.
void* thunkFor(std::uint8_t slot) {
    if (void* direct = directServiceFor(slot)) return direct;
    const SlotThunks& t = kThunks[slot];
    const ServiceSignature* signature = signatureOf(slot);
    // A slot the host does not provide: its thunk reaches the core, which ends the run.
    if (signature == nullptr) return reinterpret_cast<void*>(t.f0);
    const auto fixed = static_cast<int>(signature->args.size());
    // The fixed count matters here too, because va_start must name the last fixed parameter.
    if (signature->variadic) return fixed == 1 ? reinterpret_cast<void*>(t.v1) : reinterpret_cast<void*>(t.v2);
    switch (fixed) {
        case 0: return reinterpret_cast<void*>(t.f0);
        case 1: return reinterpret_cast<void*>(t.f1);
        case 2: return reinterpret_cast<void*>(t.f2);
        case 3: return reinterpret_cast<void*>(t.f3);
        default: return reinterpret_cast<void*>(t.f4);
    }
}

template <typename T>
T pointerTo(Addr a) {
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(a));
}

}  // namespace

void NativeServices::fill(void** table, runtime::NativeDataBlock& block, HostCore& core, NativeMemory& memory,
                          const HostHandover& handover) {
    // Were the limit raised alone, a five-argument slot would fall into thunkFor's default and
    // lose its last argument; this stops the build instead.
    static_assert(kMaxServiceArgs == 4, "the thunks take up to four fixed arguments");
    // The counter is wider than a slot number: a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (std::size_t slot = 0; slot < kSlots; ++slot) table[slot] = thunkFor(static_cast<std::uint8_t>(slot));
    const PlacedHandover placed = HandoverPlacement::place(core, memory, handover);
    block.userRecord = pointerTo<const void*>(placed.userRecord);
    block.nodeNumber = handover.nodeNumber;
    block.directory7 = pointerTo<const char*>(placed.directory7);
    block.systemDirectory = pointerTo<const char*>(placed.systemDirectory);
    block.configRecord = pointerTo<const void*>(placed.configRecord);
    // Only pointers are kept, so core and memory must stay alive until deactivate or the next
    // activate.
    activate(&core, &memory);
}

// Leaves the jump target alone, since that belongs to runGuarded. With either pointer null, direct
// is false and dispatch reports a fault.
void NativeServices::activate(HostCore* core, NativeMemory* memory) {
    activeHost().core = core;
    activeHost().memory = memory;
    // Read once an entry: the log is kept or not for the whole run.
    activeHost().direct = core != nullptr && memory != nullptr && core->quietCallsAllowed();
}

void NativeServices::deactivate() { activate(nullptr, nullptr); }

bool NativeServices::active() { return activeHost().core != nullptr; }

// Returns false rather than letting a host exception out, and leaves result untouched then. A
// HostFault keeps its own text; another std::exception in slot 12 is stored as "the host failed in
// service slot 12: " and its message.
bool NativeServices::dispatch(std::uint8_t slot, const std::uintptr_t* fixed, int count, std::va_list* rest,
                              std::uintptr_t& result) {
    ActiveHost& host = activeHost();
    try {
        if (host.core == nullptr || host.memory == nullptr)
            throw HostFault("service slot " + std::to_string(slot) + " was called with no host attached");
        NativeCallArgs args(fixed, count, rest);
        result = static_cast<std::uintptr_t>(host.core->call(slot, *host.memory, args));
        return true;
    } catch (const HostFault& f) {
        faultMessage() = f.what();
    } catch (const std::exception& e) {
        faultMessage() = std::string("the host failed in service slot ") + std::to_string(slot) + ": " + e.what();
    }
    return false;
}

void NativeServices::raiseFault() {
    ActiveHost& host = activeHost();
    // The value 1 makes setjmp in runGuarded return nonzero and take its fault branch, where
    // takeFault picks up the stored text.
    if (host.target != nullptr) std::longjmp(*host.target, 1);
    throw HostFault(takeFault());
}

// Handing back the previous target lets guarded calls nest: the inner one restores the outer one's
// buffer whether it ends normally or by a fault.
std::jmp_buf* NativeServices::swapTarget(std::jmp_buf* target) {
    std::jmp_buf* const previous = activeHost().target;
    activeHost().target = target;
    return previous;
}

std::string NativeServices::takeFault() {
    std::string fault = std::move(faultMessage());
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    faultMessage().clear();
    return fault;
}

}  // namespace tarn
