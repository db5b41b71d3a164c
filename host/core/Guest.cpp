#include "host/core/Guest.h"

namespace tarn {

// The key function: the vtable and type information of HostFault are made here.
HostFault::~HostFault() = default;

}  // namespace tarn
