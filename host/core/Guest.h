// What the host core needs from a binding: the plug-in's memory and the arguments
// of one service call. The native binding and the emulated binding each provide
// these, so that one core serves both builds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarn {

// A guest address: a native pointer natively, a linear address in the emulator.
using Addr = std::uint64_t;

// Ends the run: a bad pointer, an unknown slot, a caller who hung up. The session
// result carries the message; tarnhost never crashes on it.
// The destructor is defined out of line, in a file built with RTTI, so that the one
// vtable of HostFault carries its type information even where users of this header
// are built without RTTI.
class HostFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~HostFault() override;
};

class GuestMemory {
public:
    virtual ~GuestMemory() = default;
    // Throw HostFault for an address the plug-in may not use (null, unmapped, or
    // for writes outside the plug-in's own memory and the host's own objects).
    virtual void read(Addr a, void* out, std::size_t n) = 0;
    virtual void write(Addr a, const void* in, std::size_t n) = 0;
    // The NUL-terminated string at a (without the NUL); HostFault if it runs past
    // the readable memory or past max bytes.
    virtual std::string readCString(Addr a, std::size_t max = 65535) = 0;
    // The same string, checked the same way, where it lies if the memory can
    // show it in place (valid until the plug-in's memory is written), else
    // copied into scratch.
    virtual std::string_view viewCString(Addr a, std::string& scratch, std::size_t max = 65535) {
        scratch = readCString(a, max);
        return scratch;
    }
    // Memory owned by the host (FILE objects, heap blocks, records, strings).
    // allocHost returns 0 when there is no room.
    virtual Addr allocHost(std::size_t n) = 0;
    virtual void freeHost(Addr a) = 0;
    // True for addresses inside the plug-in's own memory (its image, or natively
    // anything the host did not allocate); used to show pointers in the call log.
    virtual bool isPluginMemory(Addr a) const = 0;
    // The address a segment:offset pair in registers (int86x's DS:DX) stands for.
    virtual Addr fromSegmentOffset(std::uint16_t segment, std::uint16_t offset) = 0;
};

// The variadic arguments of printf_user and sprintf, taken in the order the
// format asks for them.
class VarArgs {
public:
    virtual ~VarArgs() = default;
    virtual std::uint16_t nextWord() = 0;   // %d %u %x %c
    virtual std::uint32_t nextLong() = 0;   // %ld %lu %lx
    virtual Addr nextPointer() = 0;         // %s
};

// The fixed arguments of one call, by position as the slot's signature lists them.
class CallArgs {
public:
    virtual ~CallArgs() = default;
    virtual std::uint16_t word(int index) = 0;
    virtual std::uint32_t dword(int index) = 0;
    virtual Addr pointer(int index) = 0;
    virtual VarArgs& varargs() = 0;   // only for variadic slots
};

}  // namespace tarn
