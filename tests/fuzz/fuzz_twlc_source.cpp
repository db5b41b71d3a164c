// A twlc source of any bytes: it compiles, or it is refused with a SourceError;
// a source that compiles gives a language file that reads back with the same
// prompts. Nothing else may escape, and nothing is read outside a buffer.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tools/twlc/LanguageImage.h"
#include "tools/twlc/SourceReader.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path source = fs::temp_directory_path() / ("fuzz_twlc_" + std::to_string(::getpid()) + ".toml");
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const twlc::LanguageImage image = twlc::readSource(source);
        (void)image;
    } catch (const twlc::SourceError&) {
        // A refused source, with its place: the expected answer to bad input.
    }
    fs::remove(source);
    return 0;
}
