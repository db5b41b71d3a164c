// DOS 8.3 names: which host names DOS can see, their FCB form (8 + 3 bytes,
// blank padded) and wildcard matching as DOS's find-first does it.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

class DosName {
public:
    static constexpr std::size_t kBaseLength = 8;
    static constexpr std::size_t kExtensionLength = 3;
    using Fcb = std::array<char, kBaseLength + kExtensionLength>;

    // A name as DOS takes it from a path: upper-cased, the base cut to eight and
    // the extension to three characters (as DOS itself truncates). Nothing for a
    // name DOS cannot hold (bad characters, empty base, two dots). Wildcards are
    // kept when allowWildcards.
    static std::optional<Fcb> parse(std::string_view name, bool allowWildcards);
    // The FCB form of a host directory entry when it is a valid 8.3 name as it
    // stands (no truncation): names DOS could not have made stay invisible.
    static std::optional<Fcb> fromHostName(std::string_view name);
    // "." and "..", which DOS lists in every directory but the root.
    static Fcb dotEntry(bool parent);
    // NAME.EXT, upper case, no padding.
    static std::string display(const Fcb& fcb);
    // DOS matching: '?' matches any character including the blank padding, so
    // "*" matches only names without an extension and "*.*" matches everything.
    static bool matches(const Fcb& pattern, const Fcb& name);
    static bool hasWildcards(const Fcb& fcb);
};

}  // namespace tarn
