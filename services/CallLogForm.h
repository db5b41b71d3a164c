// The form of a call log line both hosts write, so that a run under TWDOS and
// one in the stand-in host can be compared line for line:
//   [heap] name(arg, arg) = result -> effect, effect !! fault
// the words that stand for a value the log does not show as text, and how a
// pointer into what a call's arguments pointed at is named (arg2+5).
#pragma once
#include <stdint.h>

namespace services {

constexpr char kHeapMark[] = "[heap] ";     // before a heap service's line
constexpr char kNextItem[] = ", ";          // between arguments, and between effects
constexpr char kResultMark[] = " = ";
constexpr char kFirstEffect[] = " -> ";
constexpr char kFaultMark[] = " !! ";

constexpr char kNullWord[] = "NULL";        // the null pointer
constexpr char kBufferWord[] = "buf";       // a buffer the call writes into
constexpr char kPointerWord[] = "ptr";      // a pointer to nothing the log knows
constexpr char kFileWord[] = "FILE#";       // an open FILE, by its order of opening
constexpr char kArgumentWord[] = "arg";     // a place in argument N's range
constexpr char kHeapBlockWord[] = "HEAP#";  // a block from malloc, by its order
constexpr char kEnvironmentWord[] = "env:"; // the string getenv gave for a name

// strtok's result: a token of the string given now by its place (arg1+4)
// and its text, one of an earlier string by its text alone. describe() writes
// the place; Out is as in DosLog.h.
template <typename Out, typename Describe, typename Size>
void showToken(Out& out, bool ofEarlierString, Describe describe, const char* token, Size length) {
    if (!ofEarlierString) {
        describe();
        out.text(" ");
    }
    out.quoted(token, length);
}

// Argument i's range: the bytes the call read or wrote through it (a string
// with its NUL, a buffer as far as written), grown by later writes past its
// end. A pointer into one is named after the argument, "arg<i + 1>", with
// "+offset" when it is not the start. Trivial, so that a zeroed one has no
// ranges.
template <typename Address, typename Size, int Count>
class ArgumentRanges {
public:
    void note(int index, Address start, Size size) {
        if (index < 0 || index >= Count) return;
        Range& r = ranges_[index];
        if (r.size == 0) {
            r.start = start;
            r.size = size;
        } else if (start >= r.start && start + size > r.start + r.size) {
            r.size = static_cast<Size>(start + size - r.start);
        }
    }

    // The first argument (from 0) whose range holds p, and p's offset in it.
    bool find(Address p, int& index, Address& offset) const {
        for (int i = 0; i < Count; ++i) {
            const Range& r = ranges_[i];
            if (r.size != 0 && p >= r.start && p < r.start + r.size) {
                index = i;
                offset = static_cast<Address>(p - r.start);
                return true;
            }
        }
        return false;
    }

private:
    struct Range {
        Address start;
        Size size;
    };
    Range ranges_[Count];
};

}  // namespace services
