// Places what the host hands the plug-in (its records and directory strings)
// into the plug-in's view of memory as host objects, named for the call log.
// Both bindings use it before they point the data block at the result.
#pragma once
#include "host/core/Guest.h"
#include "host/core/Binding.h"

namespace tarn {

class HostCore;

struct PlacedHandover {
    Addr userRecord = 0;
    Addr configRecord = 0;
    Addr systemDirectory = 0;
    Addr directory7 = 0;
};

class HandoverPlacement {
public:
    // HostFault when the binding's memory has no room.
    static PlacedHandover place(HostCore& core, GuestMemory& memory, const HostHandover& handover);
};

}  // namespace tarn
