/*
 * Copies two records and two directory strings into blocks of host memory and returns their
 * addresses, giving each block its name in the core on the way. It has to run after
 * HostCore::beginLoad, which clears the names.
 */
#include "host/core/HandoverPlacement.h"

#include <string>
#include <vector>

#include "host/core/HostCore.h"

namespace tarn {

namespace {

Addr placeBytes(HostCore& core, GuestMemory& memory, const void* bytes, std::size_t size, const char* name) {
    // An empty record still gets a block of one zero byte, so its address is never 0, the value
    // that means no room.
    const std::size_t room = size == 0 ? 1 : size;
    const Addr at = memory.allocHost(room);
    if (at == 0) throw HostFault(std::string("no host memory for the ") + name);
    std::vector<std::uint8_t> zeroed(room, 0);
    memory.write(at, zeroed.data(), room);
    if (size != 0) memory.write(at, bytes, size);
    core.nameHostObject(at, room, name);
    return at;
}

Addr placeString(HostCore& core, GuestMemory& memory, const std::string& text, const char* name) {
    // c_str() ends in a NUL and the size takes it in: a text of 3 characters fills 4 bytes.
    return placeBytes(core, memory, text.c_str(), text.size() + 1, name);
}

}  // namespace

PlacedHandover HandoverPlacement::place(HostCore& core, GuestMemory& memory, const HostHandover& handover) {
    PlacedHandover placed;
    placed.userRecord =
        placeBytes(core, memory, handover.userRecord.data(), handover.userRecord.size(), "userRecord");
    placed.configRecord =
        placeBytes(core, memory, handover.configRecord.data(), handover.configRecord.size(), "configRecord");
    placed.systemDirectory = placeString(core, memory, handover.systemDirectory, "systemDirectory");
    placed.directory7 = placeString(core, memory, handover.directory7, "directory7");
    return placed;
}

}  // namespace tarn
