// The native plug-in's service table and data block, filled by the host: one
// native thunk a slot, each taking every argument as one uintptr_t (variadic
// slots: their fixed arguments, then each variadic one as one uintptr_t) and
// calling HostCore::call, but for the direct services (DirectServices.h),
// which take a shorter way while nobody keeps the call log. Used by the dlopen binding and by everything that
// links the plug-in's pieces directly (unit tests, tarnhost render).
//
// The thunks serve one host at a time, the active one (fill activates it).
// A HostFault inside a service call cannot unwind through the plug-in's code
// (built without exceptions), so within runGuarded the thunk longjmps back to
// it and the fault is rethrown there; outside runGuarded it is thrown from the
// thunk.
#pragma once
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <utility>

#include "host/core/Guest.h"
#include "host/core/Binding.h"
#include "runtime/native/NativeAbi.h"

namespace tarn {

class HostCore;
class NativeMemory;

class NativeServices {
public:
    static constexpr std::size_t kSlots = 256;

    // Fills the 256 entries of table with thunks (slots the host does not
    // provide get one that ends the run), places the handover in memory and
    // points the data block at it, and makes core and memory the active host.
    static void fill(void** table, runtime::NativeDataBlock& block, HostCore& core, NativeMemory& memory,
                     const HostHandover& handover);
    static void activate(HostCore* core, NativeMemory* memory);
    static void deactivate();
    static bool active();

    // Runs f (a call into the plug-in); a fault in a service call during it ends
    // it at once and is rethrown as a HostFault.
    template <typename F>
    static void runGuarded(F&& f) {
        std::jmp_buf here;
        std::jmp_buf* const outer = swapTarget(&here);
        if (setjmp(here) == 0) {
            std::forward<F>(f)();
            swapTarget(outer);
            return;
        }
        swapTarget(outer);
        throw HostFault(takeFault());
    }

    // For the thunks.
    static bool dispatch(std::uint8_t slot, const std::uintptr_t* fixed, int count, std::va_list* rest,
                         std::uintptr_t& result);
    [[noreturn]] static void raiseFault();

private:
    static std::jmp_buf* swapTarget(std::jmp_buf* target);
    static std::string takeFault();
};

}  // namespace tarn
