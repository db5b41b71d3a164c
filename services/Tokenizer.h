// strtok: the step that finds the next token in the string it goes on with,
// and the state that says where the next call goes on. Each host reads the
// string from the plug-in's memory and writes the NUL where the step says.
#pragma once
#include <stdint.h>

namespace services {

// A token of text: from start to end; a delimiter at end is what the host
// overwrites with the NUL, and the next call goes on after it.
template <typename Size>
struct TokenSpan {
    bool found;
    Size start;
    Size end;
    bool delimiterAtEnd;
};

// The next token of the n bytes at text, after any delimiters.
template <typename Size>
TokenSpan<Size> nextToken(const char* text, Size n, const char* delimiters, Size delimiterCount) {
    uint8_t set[32] = {};
    for (Size d = 0; d < delimiterCount; ++d) {
        const auto c = static_cast<uint8_t>(delimiters[d]);
        set[c >> 3] = static_cast<uint8_t>(set[c >> 3] | (1u << (c & 7)));
    }
    const auto isDelimiter = [&set](char ch) {
        const auto c = static_cast<uint8_t>(ch);
        return (set[c >> 3] & (1u << (c & 7))) != 0;
    };
    Size i = 0;
    while (i < n && isDelimiter(text[i])) ++i;
    if (i == n) return {false, i, i, false};
    Size end = i;
    while (end < n && !isDelimiter(text[end])) ++end;
    return {true, i, end, end < n};
}

// Where strtok goes on: Pointer is the host's address of the plug-in's memory,
// whose value-initialised form is the null pointer; plus(p, n) is p + n.
// Trivial, so that TWDOS's state needs no constructor: a zeroed or
// value-initialised one has nothing to go on with.
template <typename Pointer>
class StrtokState {
public:
    // Where this call starts: the string given, or for NULL where the last one stopped.
    Pointer start(Pointer given, bool givenNull) const { return givenNull ? next_ : given; }
    // After a step from at: on past the delimiter that ended the token, or nowhere.
    template <typename Size, typename Plus>
    void advance(Pointer at, const TokenSpan<Size>& token, Plus plus) {
        next_ = token.found && token.delimiterAtEnd ? plus(at, token.end + 1) : Pointer();
    }
    void stop() { next_ = Pointer(); }
    Pointer next() const { return next_; }

private:
    Pointer next_;
};

}  // namespace services
