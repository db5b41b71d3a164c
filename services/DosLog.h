// How the call log shows what the DOS services pass that is not a plain
// value: the registers of the interrupts both hosts serve alike (DosRules.h),
// going in and coming back, and the entry a find-first or find-next found.
// Out is the host's log text (its LogOut): text(const char*), hexByte,
// hexWord, number(uint32_t) and quoted(const char*, length).
#pragma once
#include <stdint.h>

namespace services {

namespace detail {

template <typename Out>
void showRegister(Out& out, const char* before, uint16_t value) {
    out.text(before);
    out.hexWord(value);
}

}  // namespace detail

// {ah=0x03 bh=0x00}
template <typename Out>
void showCursorQuery(Out& out, uint8_t ah, uint8_t bh) {
    out.text("{ah=");
    out.hexByte(ah);
    out.text(" bh=");
    out.hexByte(bh);
    out.text("}");
}

// {cx=0x0607 dx=0x1800}
template <typename Out>
void showCursorAnswer(Out& out, uint16_t cx, uint16_t dx) {
    detail::showRegister(out, "{cx=", cx);
    detail::showRegister(out, " dx=", dx);
    out.text("}");
}

// {ah=0x05 cx=0x000d}
template <typename Out>
void showKeyStore(Out& out, uint8_t ah, uint16_t cx) {
    out.text("{ah=");
    out.hexByte(ah);
    detail::showRegister(out, " cx=", cx);
    out.text("}");
}

// {al=0x00}
template <typename Out>
void showKeyStoreAnswer(Out& out, uint8_t al) {
    out.text("{al=");
    out.hexByte(al);
    out.text("}");
}

// {ax=0x4301 cx=0x0000 ds:dx="C:\X"}: CX only when setting.
template <typename Out, typename Size>
void showAttributeCall(Out& out, uint16_t ax, bool setting, uint16_t cx, const char* path, Size pathLength) {
    detail::showRegister(out, "{ax=", ax);
    if (setting) detail::showRegister(out, " cx=", cx);
    out.text(" ds:dx=");
    out.quoted(path, pathLength);
    out.text("}");
}

// {ax=0x0000 cx=0x0020 cflag=0}
template <typename Out>
void showAttributeAnswer(Out& out, uint16_t ax, uint16_t cx, uint16_t cflag) {
    detail::showRegister(out, "{ax=", ax);
    detail::showRegister(out, " cx=", cx);
    out.text(" cflag=");
    out.number(cflag);
    out.text("}");
}

// {name="NODE1.RA" attr=0x20 size=149}
template <typename Out, typename Size>
void showFoundEntry(Out& out, const char* name, Size nameLength, uint8_t attribute, uint32_t size) {
    out.text("{name=");
    out.quoted(name, nameLength);
    out.text(" attr=");
    out.hexByte(attribute);
    out.text(" size=");
    out.number(size);
    out.text("}");
}

}  // namespace services
