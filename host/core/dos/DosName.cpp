#include "host/core/dos/DosName.h"

#include <cctype>

namespace tarn {

namespace {

constexpr char kBlank = ' ';
constexpr char kAnyOne = '?';
constexpr char kAnyRest = '*';
constexpr char kDot = '.';
// Characters a DOS name may hold besides letters and digits.
constexpr std::string_view kNameSpecials = "!#$%&'()-@^_`{}~";

bool validChar(char c, bool allowWildcards) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;  // host names are UTF-8; DOS would need CP437 bytes
    if (std::isalnum(u)) return true;
    if (allowWildcards && (c == kAnyOne || c == kAnyRest)) return true;
    return kNameSpecials.find(c) != std::string_view::npos;
}

// Fills one field (base or extension) from text; '*' fills the rest with '?'.
bool fillField(std::string_view text, char* field, std::size_t width, bool allowWildcards, bool truncate) {
    if (!truncate && text.size() > width) return false;
    std::size_t out = 0;
    for (char c : text) {
        if (!validChar(c, allowWildcards)) return false;
        if (c == kAnyRest) {
            while (out < width) field[out++] = kAnyOne;
            return true;
        }
        if (out < width) field[out++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

std::optional<DosName::Fcb> build(std::string_view name, bool allowWildcards, bool truncate) {
    DosName::Fcb fcb;
    fcb.fill(kBlank);
    const std::size_t dot = name.find(kDot);
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || extension.find(kDot) != std::string_view::npos) return std::nullopt;
    if (!fillField(base, fcb.data(), DosName::kBaseLength, allowWildcards, truncate)) return std::nullopt;
    if (!fillField(extension, fcb.data() + DosName::kBaseLength, DosName::kExtensionLength, allowWildcards, truncate))
        return std::nullopt;
    return fcb;
}

}  // namespace

std::optional<DosName::Fcb> DosName::parse(std::string_view name, bool allowWildcards) {
    return build(name, allowWildcards, true);
}

std::optional<DosName::Fcb> DosName::fromHostName(std::string_view name) { return build(name, false, false); }

DosName::Fcb DosName::dotEntry(bool parent) {
    Fcb fcb;
    fcb.fill(kBlank);
    fcb[0] = kDot;
    if (parent) fcb[1] = kDot;
    return fcb;
}

std::string DosName::display(const Fcb& fcb) {
    std::string out;
    for (std::size_t i = 0; i < kBaseLength && fcb[i] != kBlank; ++i) out += fcb[i];
    if (fcb[kBaseLength] != kBlank) {
        out += kDot;
        for (std::size_t i = kBaseLength; i < fcb.size() && fcb[i] != kBlank; ++i) out += fcb[i];
    }
    return out;
}

bool DosName::matches(const Fcb& pattern, const Fcb& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != kAnyOne && pattern[i] != name[i]) return false;
    return true;
}

bool DosName::hasWildcards(const Fcb& fcb) {
    for (char c : fcb)
        if (c == kAnyOne) return true;
    return false;
}

}  // namespace tarn
