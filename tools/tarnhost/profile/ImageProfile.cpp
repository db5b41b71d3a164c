#include "tools/tarnhost/profile/ImageProfile.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "toolbase/TerminalSafe.h"

namespace tarn {

namespace {

constexpr const char* kNoSymbol = "(before the first symbol)";

std::string demangled(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string padLeft(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::filesystem::path ImageProfile::symbolsBeside(const std::filesystem::path& image) {
    std::filesystem::path elf = image;
    return elf.replace_extension(".elf");
}

ImageProfile::ImageProfile(const std::filesystem::path& elf) : symbols_(tw_image::readElfCodeSymbols(elf)) {}

void ImageProfile::count(const std::vector<std::uint64_t>& instructionsAt,
                         const std::map<std::string, std::uint64_t>& callsByService) {
    const std::vector<tw_image::CodeSymbol>& symbols = symbols_;
    rows_.clear();
    hostCalls_.clear();
    total_ = 0;
    // Each address goes to the last symbol at or before it; labels at one
    // address share it (the function-typed one first, as sorted).
    std::map<std::string, std::uint64_t> byFunction;
    std::size_t next = 0;
    std::string current = kNoSymbol;
    for (std::size_t address = 0; address < instructionsAt.size(); ++address) {
        while (next < symbols.size() && symbols[next].address <= address) {
            if (next == 0 || symbols[next].address != symbols[next - 1].address) current = symbols[next].name;
            ++next;
        }
        const std::uint64_t count = instructionsAt[address];
        if (count == 0) continue;
        byFunction[current] += count;
        total_ += count;
    }
    for (const auto& [name, count] : byFunction) rows_.push_back({name == kNoSymbol ? name : demangled(name), count});
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row& a, const Row& b) { return a.instructions > b.instructions; });
    hostCalls_ = callsByService;
}

std::uint64_t ImageProfile::hostCallCount() const {
    std::uint64_t n = 0;
    for (const auto& [service, count] : hostCalls_) n += count;
    return n;
}

void ImageProfile::print(std::ostream& out, std::optional<std::uint64_t> displayedBytes) const {
    const bool perByte = displayedBytes && *displayedBytes > 0;
    const double bytes = perByte ? static_cast<double>(*displayedBytes) : 1.0;
    out << "--- profile: instructions executed inside the image, by function ---\n";
    out << padLeft("instructions", 14) << padLeft("share", 8) << (perByte ? padLeft("per byte", 10) : "")
        << "  function\n";
    for (const Row& row : rows_) {
        const double share = total_ == 0 ? 0.0 : 100.0 * static_cast<double>(row.instructions) / static_cast<double>(total_);
        out << padLeft(std::to_string(row.instructions), 14) << padLeft(fixed(share, 1) + "%", 8)
            << (perByte ? padLeft(fixed(static_cast<double>(row.instructions) / bytes, 2), 10) : "") << "  "
            << terminalSafe(row.function) << "\n";
    }
    out << padLeft(std::to_string(total_), 14) << padLeft("100.0%", 8)
        << (perByte ? padLeft(fixed(static_cast<double>(total_) / bytes, 2), 10) : "") << "  total\n";
    out << "host calls: " << hostCallCount() << "\n";
    std::vector<std::pair<std::string, std::uint64_t>> services(hostCalls_.begin(), hostCalls_.end());
    std::stable_sort(services.begin(), services.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [service, count] : services) out << padLeft(std::to_string(count), 14) << "  " << service << "\n";
    if (perByte) {
        out << "displayed bytes: " << *displayedBytes << "; per displayed byte: "
            << fixed(static_cast<double>(total_) / bytes, 2) << " instructions, "
            << fixed(static_cast<double>(hostCallCount()) / bytes, 3) << " host calls\n";
    }
    out << "---\n";
}

}  // namespace tarn
