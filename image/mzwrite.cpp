// mzwrite [--program] ELF FLAT OUT: makes the MZ file OUT from the linked image
// ELF (for the layout symbols) and its flat binary FLAT (the load module).
// --program: a plain DOS program, without the plug-in header's relocations.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/ElfSymbols.h"
#include "image/MzWriter.h"

namespace {

// A missing layout symbol throws, which main turns into a message and exit code 1, before the
// output file is opened.
std::uint32_t symbol(const std::map<std::string, std::uint32_t>& symbols, const std::string& name) {
    auto found = symbols.find(name);
    if (found == symbols.end()) throw std::runtime_error("the image defines no " + name);
    return found->second;
}

}  // namespace

int main(int argc, char** argv) {
    // The option is recognised only in first place and with three file names after it.
    const bool program = argc == 5 && std::string(argv[1]) == "--program";
    if (program) {
        // Dropping the option shifts the arguments, so that argv[1] to argv[3] are the same three
        // files in both forms.
        --argc;
        ++argv;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: mzwrite [--program] IMAGE.elf IMAGE.bin OUT.EXE\n");
        // Wrong usage exits with 2, a failed conversion with 1, so a build script can tell them
        // apart.
        return 2;
    }
    try {
        auto symbols = tw_image::readElfSymbols(argv[1]);
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot open ") + argv[2]);
        std::vector<std::uint8_t> loadModule((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The symbols describe this exact binary. A size that differs by even one byte means the
        // two inputs do not belong together, and the header would then be built from the wrong
        // layout.
        if (loadModule.size() != symbol(symbols, "tw_load_bytes")) {
            throw std::runtime_error("the flat binary is not the load module the linker laid out");
        }
        tw_image::MzLayout layout;
        layout.memoryBytes = symbol(symbols, "tw_memory_bytes");
        layout.entryOffset = static_cast<std::uint16_t>(symbol(symbols, "tw_dos_entry"));
        layout.stackParagraph = static_cast<std::uint16_t>(symbol(symbols, "tw_data_paragraph"));
        layout.stackTop = static_cast<std::uint16_t>(symbol(symbols, "tw_stack_top"));
        layout.pluginHeader = !program;
        // The whole result is ready before the output is opened with trunc, so a layout that
        // writeMz rejects leaves an existing file as it was.
        auto exe = tw_image::writeMz(loadModule, layout);
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
        // A stream that failed to open is still in its failed state after write, so that case is
        // reported here too.
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
        std::printf("%s: load module %zu bytes, memory %u bytes\n", argv[3], loadModule.size(), layout.memoryBytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mzwrite: %s\n", e.what());
        return 1;
    }
    return 0;
}
