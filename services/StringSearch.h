// Where strchr, strrchr and strstr find what they look for in a string the
// host has read: an index into it, or -1 for none (the null pointer). Each
// host turns the index into a pointer into the plug-in's memory.
#pragma once
#include <stdint.h>

namespace services {

// strchr (first) and strrchr (last) in the n bytes of text: c is converted to
// char, and 0 finds the terminator, at n.
template <typename Size>
int32_t findChar(const char* text, Size n, char c, bool last) {
    if (c == 0) return static_cast<int32_t>(n);
    int32_t at = -1;
    for (Size i = 0; i < n; ++i) {
        if (text[i] != c) continue;
        at = static_cast<int32_t>(i);
        if (!last) break;
    }
    return at;
}

// strstr: the first place the w bytes of wanted stand in the n bytes of text;
// the empty string stands at 0.
template <typename Size>
int32_t findText(const char* text, Size n, const char* wanted, Size w) {
    for (Size i = 0; w <= n && i <= n - w; ++i) {
        Size k = 0;
        while (k < w && text[i + k] == wanted[k]) ++k;
        if (k == w) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace services
