// A tarnhost.toml of any bytes: it gives a setup or a SettingsError, nothing
// else, and nothing is read outside a buffer.
#include <filesystem>
#include <string_view>

#include "tools/tarnhost/BbsSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const tarn::BbsSetup setup = tarn::BbsSettings::parse(text, std::filesystem::path("/nonexistent-tree"), "fuzz.toml");
        (void)setup;
    } catch (const tarn::SettingsError&) {
        // A refused settings file: the expected answer to bad input.
    }
    return 0;
}
